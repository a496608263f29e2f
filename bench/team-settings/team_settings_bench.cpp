// The organisation settings layer's pure work (the merge, the reading of an
// answer) and one layer fetch through the kit beside the curl program.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MarivoneAccount/MarivoneTeamClient.hpp"
#include "MarivoneAccount/MarivoneTeamJson.hpp"
#include "MarivoneAccount/MarivoneTeamLayer.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/BenchStats.hpp"
#include "support/SpawnAndWait.hpp"
#include "support/FakeAccountService.hpp"
#include "support/TestAccount.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orlen;
using namespace marivone::MarivoneTeam;
using Steady = std::chrono::steady_clock;

// Wall-clock time, for the requests, where waiting is part of the cost; the pure figures use cpuUs
// instead.
double elapsedUs(Steady::time_point from) {
    return std::chrono::duration<double, std::micro>(Steady::now() - from).count();
}

// This thread's processor time in microseconds: the pure figures count the
// work, not the time a busy machine keeps the thread waiting.
double cpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void resolveThousand() {
    Settings account, device, team;
    std::set<std::string> bucket, owned;
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 1000, so the 1000 steps reach each number once, in scattered
        // order: 0, 919, 838 and so on.
        const std::string key = "setting." + std::to_string(i * 7919 % 1000);
        account[key] = "account-" + std::to_string(i);
        team[key] = "team-" + std::to_string(i);
        // Leaves 750 keys in bucket and 100 in owned. The 50 device keys are all owned too, and
        // none of them is in bucket, since a multiple of 20 is also one of 4.
        if (i % 4 != 0) bucket.insert(key);
        if (i % 10 == 0) owned.insert(key);
        if (i % 20 == 0) device[key] = "device";
    }
    const std::optional<Settings> teamMap = team;
    const std::optional<Delivery> delivery = Delivery{Layer{"org", 5, 2, "blob", std::nullopt}, OrgReason::seat, 1};
    std::vector<double> samples;
    std::size_t applied = 0;
    for (int round = 0; round < 400; ++round) {
        const double start = cpuUs();
        Resolution r = resolve({account, device, teamMap, delivery, owned, bucket, 2, "Orlen Player"});
        samples.push_back(cpuUs() - start);
        // std::get throws if the outcome is not Applied, so another outcome cannot be timed
        // unnoticed. The sum also keeps the result in use.
        applied += std::get<Applied>(r.outcome).fromTeam.size();
    }
    if (applied == 0) std::abort();
    std::printf("resolve_1000_keys_us %.1f us\n", bench::median(samples));
    std::printf("limit_resolve_1000_keys_us 500 us\n");
}

// An answer of exactly 64 KB whose blob is a settings document of its own
// (JSON in a JSON string, so every quote of it comes escaped).
std::string answer64k() {
    // Serialises the whole answer for a trial blob, because escaping makes the blob longer in the
    // answer than it is by itself.
    auto answer = [](const std::string& blob) {
        return nlohmann::json{{"org_reason", "seat"},
                              {"org", {{"blob", blob}, {"organization_id", "org-1"}, {"revision", 42},
                                       {"schema_version", 3}, {"published_at", 1'800'000'000.25}}}}
            .dump();
    };
    std::string blob = "{";
    // Stops within 64 bytes of the target. With four-digit numbers an entry takes 32 bytes once
    // escaped, so the last one brings at most 65,471 to 65,503, and the 12 bytes of the empty pad
    // entry still fit below 65,536.
    for (int i = 0; answer(blob + "}").size() < 64 * 1024 - 64; ++i)
        blob += "\"setting." + std::to_string(i) + "\":\"value " + std::to_string(i) + "\",";
    // The pad entry also follows the last comma, which keeps the blob valid JSON. Each x needs no
    // escape and adds exactly one byte, so the loop lands on the target.
    blob += "\"pad\":\"";
    while (answer(blob + "\"}").size() < 64 * 1024) blob += 'x';
    return answer(blob + "\"}");
}

void parse64k() {
    const std::string text = answer64k();
    std::vector<double> samples;
    for (int round = 0; round < 400; ++round) {
        const double start = cpuUs();
        // Times both steps, from text to JSON and from JSON to the delivery. A result without a
        // layer aborts the run, so that a quick rejection is not taken for a fast parse.
        Delivery d = parseDelivery(readJSON(text), 1);
        samples.push_back(cpuUs() - start);
        if (!d.layer) std::abort();
    }
    std::printf("parse_64kb_us %.1f us (%zu bytes)\n", bench::median(samples), text.size());
    std::printf("limit_parse_64kb_us 1000 us\n");
}

void request(const fs::path& root) {
    test::FakeAccountService fake;
    fake.addAccount("bench@example.com", "sync-bench");
    fake.serveTeam("orlen-player", {"org-1"});
    fake.addMembership("bench@example.com", {"org-1", "One", "owner"});
    NotificationCenter center;
    Defaults defaults("bench", root / "prefs", Defaults::Mode::Memory);
    test::TestAccount account(defaults, center, {fake.origin()});
    account.kit.configure("orlen-player", "orlen-player");
    account.signIn(fake.tokenFor("bench@example.com", 4'000'000'000.0, 1'700'000'000.0), "bench@example.com",
                   "sync-bench");
    Client client({account.kit, account.http, Clock::system(), root / "cache"});
    // Must come before the timed loop, which aborts when a fetch brings no layer. The blob is just
    // 4096 characters cut from the long answer, used for its size.
    if (!client.publish(answer64k().substr(0, 4096), 2, "org-1", std::nullopt, std::nullopt)) std::abort();

    constexpr int rounds = 60;
    std::vector<double> ours, peer;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Steady::now();
        auto fetched = client.fetchLayer(std::nullopt, std::nullopt);
        ours.push_back(elapsedUs(start) / 1000);
        if (!fetched || !fetched->layer) std::abort();
    }
    const std::string url = fake.origin() + "/api/settings/orlen-player";
    for (int i = 0; i < rounds; ++i) {
        const auto start = Steady::now();
        // The time includes starting the curl program. -f turns an HTTP error into a failing exit
        // status, which aborts the run, and --noproxy keeps a proxy set in the environment out of
        // the path.
        if (bench::spawnAndWait({"curl", "-s", "-f", "-o", "/dev/null", "--noproxy", "*", "--max-time", "20", "-H",
                          "Authorization: Bearer sync-bench", url}) != 0)
            std::abort();
        peer.push_back(elapsedUs(start) / 1000);
    }
    const double theirs = bench::median(peer);
    std::printf("request_ms %.2f ms\n", bench::median(ours));
    std::printf("peer_curl_request_ms %.2f ms\n", theirs);
    // The limit moves with the machine: if curl takes 8 ms, the fetch may take 13 ms.
    std::printf("limit_request_ms %.2f ms\n", theirs + 5);
}

}  // namespace

int main() {
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("orlen-team-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    resolveThousand();
    parse64k();
    request(root);
    std::error_code ignored;
    // request has returned, so its client and defaults no longer exist when their folder goes.
    // With the error code, a failed removal neither throws nor changes the exit status.
    fs::remove_all(root, ignored);
    return 0;
}
