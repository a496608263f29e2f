// bench_diag_scrub: the scrubber's scan (the byte signatures, the 17 ICU
// rules, the headers) over the example report padded to 2 KB and over a
// hostile 64 KiB body, beside grep -P running the same 17 patterns over the
// same bytes written to a file (one `grep -qP` per rule, as the scrubber
// stops at each rule's first match). Figures are medians of 21 rounds, in ms.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "OrlenDiagnostics/DiagRequest.hpp"
#include "OrlenDiagnostics/DiagScrubber.hpp"
#include "OrlenDiagnostics/DiagnosticsBundle.hpp"
#include "support/BenchStats.hpp"

extern char** environ;

using namespace orlen;
namespace fs = std::filesystem;

namespace {

constexpr int rounds = 21;
std::size_t sink = 0;

// A report of a long session with every event and failure counted, and the
// headers of its upload; the body is padded with white space to `size`.
std::string exampleBody(const DiagnosticsBundle& bundle, std::size_t size) {
    std::string body = bundle.encoded({}).value();
    if (body.size() < size) body.insert(body.size() - 1, size - body.size(), ' ');
    return body;
}

DiagnosticsBundle fullBundle() {
    DiagnosticsBundle::Usage usage;
    for (UsageEvent e : UsageEvent::allCases())
        usage[e] = {1234, e.timed() ? std::optional(std::vector<std::int64_t>{1, 2, 3, 4, 5}) : std::nullopt};
    DiagnosticsBundle::Failures failures;
    for (FailureName f : FailureName::allCases()) failures[f] = 42;
    return DiagnosticsBundle::make({"2.3.1", "412", "6.1.0", "ThinkPad,X1,Carbon"}, DiagReason::uncleanExit,
                                   SessionLength::under6Hours, failures, usage, {})
        .value();
}

std::string hostileBody() {
    // Near-misses of most rules fill the body; the secrets come last.
    const std::string nearMiss =
        "user at example dot com bearer x 10.0.0 aa:bb:cc:dd:ee eyJ.x name = value /Userz/ ~ /homes "
        "0123456789abcde QUJDREVGR0hJSktMQUJDREVGR0hJSkt iVBORw0 data: host.locale ghp_short sk_x "
        "rtsp:/ user at host ";
    std::string body;
    const std::string secrets =
        " alice@example.org Bearer abcdef123456 ghp_R4nd0mT0k3nValue1234 eyJhbGc.eyJzdWIiOi.sig sid=abc123 "
        "/home/alice /run/media/alice /tmp/x ~/Movies rtsp://u:p@10.0.0.2/ nas.local 192.168.1.20 "
        "aa:bb:cc:dd:ee:ff QUJDREVGR0hJSktMQUJDREVGR0hJSktMQUJDREVGR0hJSktM 0123456789abcdef0123 "
        "data:image/png;base64,";
    while (body.size() + nearMiss.size() + secrets.size() < 64 * 1024) body += nearMiss;
    body += secrets;
    body.append(64 * 1024 - body.size(), ' ');
    return body;
}

double scanMs(const std::string& body, const std::map<std::string, std::string>& headers) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        sink += DiagScrubber::scan(body, headers, {}).size();
        samples.push_back(bench::elapsedMs(start, std::chrono::steady_clock::now()));
    }
    return bench::median(samples);
}

int grep(const std::string& expression, const fs::path& file) {
    std::vector<std::string> args = {"grep", "-qP", "-e", expression, file.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

double grepMs(const std::string& bytes, const fs::path& file) {
    std::ofstream(file, std::ios::binary) << bytes;
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& rule : DiagScrubber::textRules()) sink += static_cast<std::size_t>(grep(std::string(rule.expression), file));
        samples.push_back(bench::elapsedMs(start, std::chrono::steady_clock::now()));
    }
    return bench::median(samples);
}

}  // namespace

int main() {
    const fs::path file = fs::temp_directory_path() / ("bench-diag-scrub-" + std::to_string(::getpid()) + ".json");
    const auto bundle = fullBundle();
    const auto headers = DiagRequest::headers(bundle);
    const std::string example = exampleBody(bundle, 2048);
    const std::string hostile = hostileBody();
    if (!DiagScrubber::scan(example, headers, {}).empty()) {
        std::fprintf(stderr, "the example report was blocked\n");
        return 1;
    }
    // Compile the rules once, as the first scan of a process does.
    sink += DiagScrubber::scan("", {}, {}).size();

    const double exampleMs = scanMs(example, headers);
    const double hostileMs = scanMs(hostile, headers);
    const double grepExample = grepMs(example, file);
    const double grepHostile = grepMs(hostile, file);
    std::error_code ec;
    fs::remove(file, ec);

    std::printf("scan_example_ms %.3f ms\n", exampleMs);
    std::printf("peer_grep_p_example_ms %.3f ms\n", grepExample);
    std::printf("limit_scan_example_ms %.3f ms\n", std::min(0.5, 2 * grepExample));
    std::printf("scan_hostile_64k_ms %.3f ms\n", hostileMs);
    std::printf("peer_grep_p_hostile_64k_ms %.3f ms\n", grepHostile);
    std::printf("limit_scan_hostile_64k_ms %.3f ms\n", std::min(150.0, 2 * grepHostile));
    return sink == 0 ? 1 : 0;
}
