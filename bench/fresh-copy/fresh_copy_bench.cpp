// The fresh-copy check: the round trip of "<program> --permission-check" as
// the wizard makes it (a start, looks every 50 ms, the answer read), the
// copy's peak resident memory, each beside "<program> --help" started and
// watched the same way; then the main loop's largest pause while the wizard
// asks 100 fresh copies one after another, beside the same loop idle.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXFreshCopy.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/LoginClock.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"
#include "support/LoopGaps.hpp"

namespace fs = std::filesystem;
using orlen::bench::elapsedMs;
using orlen::bench::percentile;

namespace {

// Measures in two stages. First, watched() spawns the program and a peer run in turn, and their
// times and memory peaks become medians, 95th percentiles and maxima. Then a real wizard is built
// on throwaway state in a temporary folder, with a host that shows nothing, and asks for one fresh
// copy after another while a gap probe watches the main loop; the same loop is then watched idle
// for the same time. The first stage has to succeed throughout, since one failed run ends the
// bench before the wizard is made.
extern "C" char** environ;

struct Run {
    double ms = 0;
    // Linux gives ru_maxrss in kilobytes, so main divides by 1024 for megabytes: 20480 becomes 20
    // MB.
    long peakKilobytes = 0;
    std::string output;
};

// Starts `argv` with its output in a pipe and looks every 50 ms, as the
// wizard does, reading the child's own peak memory when it is reaped.
std::optional<Run> watched(const std::vector<std::string>& argv) {
    int ends[2];
    // Both ends close by themselves when the child executes the program; only the copy made on
    // descriptor 1 stays open there.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn takes pointers to writable characters and a closing null entry, so the strings
    // are copied here and have to stay unchanged while args points into them.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // There is no search through PATH, so the first argument must be a path to the program.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return std::nullopt;
    }
    Run run;
    // Filled by the wait4 call that reaps the child, so the peak belongs to this one child and not
    // to all children so far.
    struct rusage usage {};
    int status = 0;
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[4096];
    // Reading starts after the child has exited, so its output has to fit in the pipe's buffer.
    // End of file arrives because the parent closed its own write end after the spawn.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, std::size_t(n));
    ::close(ends[0]);
    // Includes the rest of the last sleep: a child that ends after 60 ms is noticed at about 100
    // ms.
    run.ms = elapsedMs(start, std::chrono::steady_clock::now());
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

// Stands in for the application's window: requests are ignored, no pane opens, and no live work is
// ever reported that could hold the wizard back.
struct Host final : qx::QXWizardHost {
    void present(bool) override {}
    void offerRestart(const std::string&) override {}
    bool openPane(std::string_view) override { return false; }
    void terminateAfter(double) override {}
    std::optional<std::string> liveWorkHold() const override { return std::nullopt; }
    void notice(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_fresh_copy PROGRAM\n");
        return 2;
    }
    const std::string program = argv[1];
    constexpr int runs = 40;
    std::vector<double> check, help, checkRSS, helpRSS;
    // The two commands alternate so that a change in the machine's load falls on both sets of
    // figures.
    for (int i = 0; i < runs; ++i) {
        auto c = watched({program, "--permission-check"});
        auto h = watched({program, "--help"});
        // An answer that does not parse counts as a failure too, so a program that merely starts
        // and exits is not timed as a permission check.
        if (!c || !h || qx::QXFreshCopy::parseAnswer(c->output) == std::nullopt) {
            std::printf("fresh_copy_round_trip_median_ms NOT MEASURED: the program gave no readings\n");
            return 0;
        }
        check.push_back(c->ms);
        help.push_back(h->ms);
        checkRSS.push_back(double(c->peakKilobytes) / 1024.0);
        helpRSS.push_back(double(h->peakKilobytes) / 1024.0);
    }
    std::printf("fresh_copy_round_trip_median_ms %.1f ms (limit 150; orlen-player --help %.1f ms)\n",
                percentile(check, 0.5), percentile(help, 0.5));
    std::printf("fresh_copy_round_trip_p95_ms %.1f ms (limit 400; orlen-player --help %.1f ms)\n",
                percentile(check, 0.95), percentile(help, 0.95));
    std::printf("fresh_copy_child_peak_rss_mb %.1f MB (limit 25; orlen-player --help %.1f MB)\n",
                *std::max_element(checkRSS.begin(), checkRSS.end()), *std::max_element(helpRSS.begin(), helpRSS.end()));

    // The wizard asking 100 copies in a row while the main loop runs.
    char pattern[] = "/tmp/orlen-bench-fresh-XXXXXX";
    // mkdtemp writes the real name over the X characters, so the pattern is a writable array and
    // the path is taken from it afterwards.
    if (!::mkdtemp(pattern)) return 1;
    const fs::path top = pattern;
    orlen::AppIdentity identity;
    identity.home = top.string();
    identity.bundlePath = program;
    identity.arguments = {program};
    orlen::EnvMap environment;
    auto clock = orlen::Clock::system();
    qx::QXWizardRunFacts facts(identity.arguments, false);
    orlen::Defaults store("qx", top / "store", orlen::Defaults::Mode::Memory);
    // Neither path exists, so the login session of the machine running the bench does not enter
    // the result.
    orlen::LoginClock login({"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50});
    qx::QXPermissionState state({identity, store, facts, *clock, qx::QXPermissionState::defaultFileName,
                                 top / "state" / "permissions.json"});
    qx::QXDecisionFile decisions({identity, state, store, facts, login, *clock});
    qx::QXForcedWindowSwitch forced({false, state, identity, *clock, int(::getpid())});
    Host host;
    // Collects what the wizard writes, which keeps standard output to the figures. Like the other
    // objects handed to the wizard, the streams are declared before it and so are destroyed after
    // it.
    std::ostringstream out, err;
    qx::QXPermissionWizard wizard({.identity = identity,
                                   .environment = environment,
                                   .store = store,
                                   .facts = facts,
                                   .state = state,
                                   .decisions = decisions,
                                   .forced = forced,
                                   .startActHook = {},
                                   .clock = *clock,
                                   .login = login,
                                   .uptime = [] { return 100000.0; },
                                   .host = host,
                                   .executable = program,
                                   .program = program,
                                   .pid = int(::getpid()),
                                   .images = top,
                                   .out = out,
                                   .err = err});
    const std::string pane(qx::QXPermissionProbes::Pane::accessibility);
    qx::QXPermission pointer("accessibility", "Pointer control", "b", {"1", "2", "3"}, "n", pane, [] { return false; },
                             {}, {}, true, std::nullopt, {"Orlen Player"}, std::nullopt, true, std::nullopt, {}, false,
                             true);
    auto c = [](bool) { return qx::QXWizardColor{0.5, 0.5, 0.5, 1}; };
    wizard.configure({"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}},
                     qx::QXWizardBrand(c, c, c, c, c, c, {}), {pointer}, false);
    wizard.enableFreshProcessCheck();

    orlen::bench::LoopGaps gaps;
    int answered = 0, held = 0;
    // A std::function, because the callback has to call it again. The first ask comes from main
    // and each answer below 100 starts the next, so exactly 100 are made when all are answered.
    std::function<void()> next = [&] {
        wizard.askFresh(pane, [&](std::optional<bool> answer) {
            ++answered;
            // An empty answer still moves the chain on, but is not counted as held.
            held += answer.has_value() ? 1 : 0;
            if (answered < 100) next();
        });
    };
    // Drops any pause caused by building the wizard, so that only the asking is measured.
    gaps.reset();
    const auto began = std::chrono::steady_clock::now();
    next();
    orlen::MainQueue::runUntil([&] { return answered >= 100; }, 120);
    const double asking = gaps.largestMs();
    // The same loop idle for as long.
    gaps.reset();
    // Runs for the time the asking took, since a longer watch has more chances to meet a large
    // pause. runFor takes seconds, hence the division.
    orlen::MainQueue::runFor(elapsedMs(began, std::chrono::steady_clock::now()) / 1000.0);
    const double idle = gaps.largestMs();
    // Either the 120 s ran out or some answers were empty: 100 answers with 97 values print "97 of
    // 100".
    if (answered < 100 || held < 100)
        std::printf("fresh_copy_main_loop_max_gap_ms NOT MEASURED: %d of 100 checks answered\n", held);
    else
        orlen::bench::printGap("fresh_copy_main_loop_max_gap_ms", asking, idle, 5);
    // With an error code, remove_all reports a failed cleanup without throwing, so the figures
    // already printed still end in status 0.
    std::error_code ec;
    fs::remove_all(top, ec);
    return 0;
}
