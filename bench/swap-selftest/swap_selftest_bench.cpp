// The swap helper's self-test run in process, timed per scenario group. The
// program is also the helper itself for the children the self-test starts
// (its "lock-path" and "--sleep" commands), so a run needs no other program.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Environment.hpp"
#include "QXUSwapHelper/SelfTest.hpp"
#include "QXUSwapHelper/SwapMain.hpp"

int main(int argc, char** argv, char** envp) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "--bench") return qx::SwapMain::program(args, {}, orlen::Environment::of(envp));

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
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("selftest_total_s %.2f s\n", total);
    std::printf("waits_total_s %.2f s\n", waits);
    std::printf("limit_selftest_total_s %d s (%u cores; 60 on 8, 90 on 2)\n", cores >= 8 ? 60 : 90, cores);
    return 0;
}
