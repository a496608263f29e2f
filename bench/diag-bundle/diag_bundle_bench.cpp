// bench_diag_bundle: the example report's encoded() (validation, the document
// and the canonical writer) and decode() (strict reading and validation),
// beside an nlohmann parse plus dump of the same bytes. Each figure is the
// median of 31 rounds of 2,000 calls, in microseconds per call; the limits
// are three times the peer of the same run.
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OrlenDiagnostics/DiagnosticsBundle.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;

namespace {

constexpr int rounds = 31;
constexpr int callsPerRound = 2000;

// Keeps the compiler from dropping the measured work.
std::size_t sink = 0;

double microsecondsPerCall(const std::function<void()>& call) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < callsPerRound; ++i) call();
        samples.push_back(bench::elapsedMs(start, std::chrono::steady_clock::now()) * 1000.0 / callsPerRound);
    }
    return bench::median(samples);
}

}  // namespace

int main() {
    const DiagSabotage allOff{};
    const auto bundle =
        DiagnosticsBundle::make({"2.3.1", "412", "15.1.0", "Mac14,2"}, DiagReason::userRequest,
                                SessionLength::under1Hour, {{FailureName::playbackError, 2}},
                                {{UsageEvent::appLaunch, {1, std::nullopt}},
                                 {UsageEvent::channelOpen, {4, std::vector<std::int64_t>{1, 2, 1, 0, 0}}}},
                                allOff)
            .value();
    const std::string bytes = bundle.encoded(allOff).value();
    if (DiagnosticsBundle::decode(bytes, allOff).value() != bundle) throw std::runtime_error("the example did not read back");

    // Warm the allocator and caches once.
    for (int i = 0; i < 1000; ++i) sink += bundle.encoded(allOff)->size();

    const double peer = microsecondsPerCall([&] { sink += nlohmann::json::parse(bytes).dump().size(); });
    const double encode = microsecondsPerCall([&] { sink += bundle.encoded(allOff)->size(); });
    const double decode = microsecondsPerCall([&] { sink += DiagnosticsBundle::decode(bytes, allOff)->usage().size(); });

    std::printf("encode_validate_us %.2f us\n", encode);
    std::printf("decode_us %.2f us\n", decode);
    std::printf("peer_nlohmann_parse_dump_us %.2f us\n", peer);
    std::printf("limit_encode_validate_us %.2f us\n", 3 * peer);
    std::printf("limit_decode_us %.2f us\n", 3 * peer);
    return sink == 0 ? 1 : 0;
}
