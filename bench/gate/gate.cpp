// bench_gate RUNS: times the whole launch check of an installation in place
// with no swap in progress (identities read, gate probed, event line written
// to the updater log), without a gate file and with a free one. Prints
// "<figure> <median> ms" and "<figure>_p95 <p95> ms".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "Updater/LaunchGate.hpp"
#include "Updater/QXUpdate.hpp"

namespace fs = std::filesystem;

static void report(const char* label, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s %.3f ms\n", label, ms[ms.size() / 2]);
    std::printf("%s_p95 %.3f ms\n", label, ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]);
}

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    char tmpl[] = "/tmp/orlen-bench-gate-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    fs::path top = tmpl, home = top / "home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", (top / "state").c_str(), 1);
    // An install folder in the user's place for installations, so the gate
    // acts on it (a folder anywhere else is never gated).
    fs::path bundle = home / ".local/opt/Orlen Player";
    fs::create_directories(bundle / "share/orlen-player");
    fs::create_directories(bundle / "bin");
    std::ofstream(bundle / qx::BundleIdentity::kExecutable) << "#!/bin/sh\n";
    std::ofstream(bundle / qx::BundleIdentity::kRelativePath)
        << qx::BundleIdentity{"com.marivone.orlen", "Orlen Player", "1.0", "1"}.json();

    // The environment the process entry hands down, read after the folders above were set.
    qx::LaunchGate gate(orlen::Environment::current());
    auto measure = [&] {
        std::vector<double> ms;
        for (int i = 0; i <= runs; ++i) {
            auto start = std::chrono::steady_clock::now();
            auto check = gate.check(bundle.string(), 30, true, home.string(), "com.marivone.orlen");
            double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (check.reason != "same") {
                std::fprintf(stderr, "bench_gate: unexpected outcome %s\n", check.reason.c_str());
                std::exit(1);
            }
            if (i > 0) ms.push_back(took);  // the first run warms the caches
        }
        return ms;
    };
    report("gate_ordinary_launch", measure());
    std::ofstream(qx::QXUpdate::swapGatePath(bundle.string()));
    report("gate_free_gate_file", measure());
    std::error_code ec;
    fs::remove_all(top, ec);
    return 0;
}
