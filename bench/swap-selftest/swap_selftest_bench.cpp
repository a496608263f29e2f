// The swap helper's self-test run in process, timed per scenario group. The
// program is also the helper itself for the children the self-test starts
// (its "lock-path" and "--sleep" commands), so a run needs no other program.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Environment.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapMain.hpp"

int main(int argc, char** argv, char** envp) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "--bench") return qx::SwapMain::program(args, {}, orlen::Environment::of(envp), qx::SelfTest::of);

    qx::SwapRun program({"--selftest"}, qx::Seal({}), {}, std::nullopt);
    qx::SelfTest test(program);
    const auto result = test.run();
    if (!result.failures.empty()) {
        for (const auto& f : result.failures) std::fprintf(stderr, "FAIL: %s\n", f.c_str());
        std::printf("selftest_total_s NOT MEASURED (the self-test failed %zu cases)\n", result.failures.size());
        return 1;
    }
    double total = 0, waits = 0;
    for (const auto& g : test.groupTimes()) {
        std::printf("block_s_%s %.2f s\n", g.group.c_str(), g.seconds);
        std::printf("waits_s_%s %.2f s\n", g.group.c_str(), g.pauses);
        std::printf("limit_block_s_%s %.2f s\n", g.group.c_str(), g.pauses + 3);
        total += g.seconds;
        waits += g.pauses;
    }
    // Blocks of groups with a limit of their own: the record, staging and
    // lock groups together within 8 s (their fixed waits are about 3 s); the
    // record-write, folder-sync and settling groups within 5 s, beside the
    // time their test trees alone took to write and seal; the install-lock,
    // gate, mode and running-copy groups within 12 s (fixed waits about 4 s;
    // H1a's 1 s copy wait runs only while a copy is seen, so it is not one);
    // the third block's files beside a bundle and final-scan groups within
    // 16 s (fixed waits about 11 s: H8's 6 s stall, three 1.5 s stalls, copy
    // starts), its running-copy and helper-folder groups within 8 s (the two
    // 1 s copy waits of R8s and R8p, and sleeper starts).
    struct Block {
        const char* name;
        std::vector<std::string> groups;
        double limit;
    };
    for (const Block& block : {Block{"records_staging_locks",
                                     {"records", "lockfiles", "removal", "staging", "names", "heldlocks", "doubts"},
                                     8},
                                Block{"syncs_settling", {"ts", "fs", "eio", "nv", "cl", "tf", "sw", "s8", "h4", "h5"}, 5},
                                Block{"locks_gate_modes",
                                      {"rr", "g6", "o6", "s1", "s1t", "s1s", "xs", "s3", "t8", "s5", "s7", "h1", "h2"},
                                      12},
                                Block{"beside_final_scan",
                                      {"h6s", "h7", "h7s", "h9", "h8", "r8g", "r8t", "r8r", "r8h", "r8q", "r8l",
                                       "gidread", "r8own"},
                                      16},
                                Block{"copies_helper_folders",
                                      {"r8s", "h2b", "r8x", "r8u", "r8n", "prefix", "nonorm", "r8i", "sweep", "ownlock",
                                       "hlink", "replaced"},
                                      8}}) {
        double seconds = 0, pauses = 0, fixtures = 0;
        for (const auto& g : test.groupTimes())
            for (const auto& name : block.groups)
                if (g.group == name) {
                    seconds += g.seconds;
                    pauses += g.pauses;
                    fixtures += g.fixtures;
                }
        std::printf("block_s_%s %.2f s\n", block.name, seconds);
        std::printf("waits_s_%s %.2f s\n", block.name, pauses);
        std::printf("fixtures_s_%s %.2f s\n", block.name, fixtures);
        std::printf("limit_block_s_%s %.2f s\n", block.name, block.limit);
    }
    // A lock-path probe of an installation whose shared lock path holds a
    // FIFO: it must answer at once (limit 100 ms), never wait on the pipe.
    {
        const std::string bundle = "/nonexistent/qxu-bench-" + std::to_string(orlen::Process::id()) + "/FIFO";
        const std::string lock = qx::SwapPaths::lockPath(bundle);
        std::error_code ignored;
        std::filesystem::remove(lock, ignored);
        const auto self = orlen::Process::executablePath();
        if (!self || orlen::FileSystem::makeFifo(lock, 0644) != 0) {
            std::printf("probe_fifo_ms NOT MEASURED (no FIFO could be made at %s)\n", lock.c_str());
        } else {
            const auto begun = std::chrono::steady_clock::now();
            const int pid = orlen::ProcessStart::quiet({*self, "lock-path", "--bundle", bundle, "--probe"});
            const auto status = pid < 0 ? std::nullopt
                                        : orlen::ProcessStart::waitForExit(pid, std::chrono::seconds(5),
                                                                           std::chrono::milliseconds(1));
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begun;
            if (status && *status == 0)
                std::printf("probe_fifo_ms %.1f ms (limit 100 ms)\n", took.count());
            else
                std::printf("probe_fifo_ms NOT MEASURED (the probe %s)\n", status ? "failed" : "did not end within 5 s");
            std::filesystem::remove(lock, ignored);
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("selftest_total_s %.2f s\n", total);
    std::printf("waits_total_s %.2f s\n", waits);
    std::printf("limit_selftest_total_s %d s (%u cores; 60 on 8, 90 on 2)\n", cores >= 8 ? 60 : 90, cores);
    return 0;
}
