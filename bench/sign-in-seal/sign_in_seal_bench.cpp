// Sign-in seal costs, each the best of several runs (the machine's load moves
// between runs; the best is the one least disturbed):
//   v2 MB          v2_seal_ms and v2_open_ms: a code-locked seal and open of a
//                  small bundle (one PBKDF2 derivation each), wall time, for the
//                  run script to set beside `openssl kdf` of the same rounds;
//   v3 MB          v3_roundtrip_ms: an account-held seal and open of a bundle
//                  of MB megabytes, processor time, beside which the run script
//                  sets the cipher's own time for the same bytes; and
//                  fresh_buffers_ms, the two results' buffers alone (made and
//                  filled, then freed), since the allocator hands back freed
//                  large blocks to the system and each round touches new pages;
//   v3warm MB      v3_roundtrip_warm_ms: the same with the allocator keeping
//                  what is freed, so that only the cipher and copies count;
//   merge          merge_40_jars_us: the freshness merge of 40 account jars
//                  with 40 of this computer's, 20 cookies each, processor time.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <string>
#include <vector>

#include "ChannelKeys/SignInBundle.hpp"
#include "ChannelKeys/SignInSeal.hpp"

using namespace orlen;

namespace {

using Wall = std::chrono::steady_clock;

double wallMs(Wall::time_point from) { return std::chrono::duration<double, std::milli>(Wall::now() - from).count(); }

// Processor time of this process, in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr double benchNow = 1'800'000'000;

SignInBundle::Jar benchJar(const std::string& id, double expiresIn, int salt) {
    static const char* names[] = {"NetflixId", "SecureNetflixId", "SID", "SAPISID", "sp_dc", "st", "user_session",
                                  "auth_token", "_ga", "_gid", "OptanonConsent", "nfvdid", "lang", "country",
                                  "consent", "__cf_bm", "theme", "tracking_id", "prefs", "ab_test"};
    SignInBundle::Jar jar(id, {});
    for (int i = 0; i < 20; ++i) {
        std::string value(40 + (i * 13 + salt) % 160, static_cast<char>('a' + (i + salt) % 26));
        jar.cookies.emplace_back(names[i], value, "." + id + ".com", "/", true, i % 2 == 0,
                                 benchNow + expiresIn + i * 60);
    }
    return jar;
}

std::vector<SignInBundle::Jar> benchJars(double expiresIn, int salt) {
    static const char* known[] = {"netflix",  "primevideo", "youtube",     "crunchyroll", "appletv",
                                  "peacock",  "paramountplus", "disneyplus", "hbomax",    "spotify",
                                  "applemusic", "amazonmusic", "youtubemusic", "soundcloud"};
    std::vector<SignInBundle::Jar> jars;
    for (int i = 0; i < 40; ++i)
        jars.push_back(benchJar(i < 14 ? known[i] : "site" + std::to_string(i), expiresIn + i * 3600, salt + i));
    return jars;
}

int mergeRun() {
    const auto account = benchJars(86'400, 1);
    const auto mine = benchJars(90'000, 2);
    auto id = [](const SignInBundle::Jar& j) { return j.id; };
    auto session = [](const SignInBundle::Jar& j) { return j.session(benchNow); };
    double best = 1e12;
    std::size_t kept = 0;
    for (int round = 0; round < 200; ++round) {
        double start = cpuMs();
        kept += SignInFreshness::merge(account, mine, id, session).size();
        best = std::min(best, (cpuMs() - start) * 1000);
    }
    if (kept == 0) return 1;
    std::printf("merge_40_jars_us %.1f us\n", best);
    return 0;
}

int v2Run() {
    const std::string plain = SignInBundle(benchNow, "Den", benchJars(86'400, 1)).encode();
    double bestSeal = 1e12, bestOpen = 1e12;
    for (int round = 0; round < 3; ++round) {
        auto start = Wall::now();
        Bytes blob = SignInSeal::seal(asBytes(plain), "7K3QM-X9ZTB");
        bestSeal = std::min(bestSeal, wallMs(start));
        start = Wall::now();
        Bytes opened = SignInSeal::open(blob, "7k3qm x9ztb");
        bestOpen = std::min(bestOpen, wallMs(start));
        if (opened.size() != plain.size()) return 1;
    }
    std::printf("v2_seal_ms %.1f ms\nv2_open_ms %.1f ms\n", bestSeal, bestOpen);
    return 0;
}

int v3Run(double megabytes, bool warm) {
    if (warm) {
        // Bench only: keep freed blocks in the process instead of returning them.
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
    }
    std::string plain = SignInBundle(benchNow, "Den", benchJars(86'400, 1)).encode();
    plain.resize(static_cast<std::size_t>(megabytes * 1e6), ' ');
    double best = 1e12, bestBuffers = 1e12;
    for (int round = 0; round < 20; ++round) {
        double start = cpuMs();
        Bytes blob = SignInSeal::sealForAccount(asBytes(plain));
        Bytes opened = SignInSeal::open(blob, "");
        best = std::min(best, cpuMs() - start);
        if (opened.size() != plain.size()) return 1;
        blob = {};
        opened = {};
        start = cpuMs();
        {
            Bytes a(plain.size() + 74, 1), b(plain.begin(), plain.end());
            if (a.size() + b.size() == 0) return 1;
        }
        bestBuffers = std::min(bestBuffers, cpuMs() - start);
    }
    if (warm) {
        std::printf("v3_roundtrip_warm_ms %.2f ms\n", best);
    } else {
        std::printf("v3_roundtrip_ms %.2f ms\nfresh_buffers_ms %.2f ms\n", best, bestBuffers);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc >= 2 ? argv[1] : "";
    if (argc == 2 && mode == "v2") return v2Run();
    if (argc == 3 && (mode == "v3" || mode == "v3warm")) return v3Run(std::stod(argv[2]), mode == "v3warm");
    if (argc == 2 && mode == "merge") return mergeRun();
    std::fprintf(stderr, "usage: bench_sign_in_seal v2 | v3 MEGABYTES | v3warm MEGABYTES | merge\n");
    return 2;
}
