// The permission record's write and the decision log's append, each beside
// its floor measured in the same run.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/LoginClock.hpp"
#include "support/BenchStats.hpp"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using orlen::bench::elapsedMs;

namespace {

// Fixed answers for the facts the state and the log ask for, so neither figure depends on a real
// setup run. `product()` hands out a reference to `made`, so this object has to outlive whatever
// keeps that reference.
struct Wizard final : qx::QXWizardFacts {
    qx::QXWizardProduct made{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    bool isCLIQuestion() const override { return false; }
    const qx::QXWizardProduct& product() const override { return made; }
    std::string priorRecordReason() const override { return "held once: accessibility"; }
    bool isTestMachine() const override { return false; }
};

void print(const char* figure, double value, const char* unit) { std::printf("%s %.3f %s\n", figure, value, unit); }

}  // namespace

int main() {
    // Record, log and both comparison files are meant to sit under this one folder, which the last
    // step removes whole. Without it nothing can be timed, so the run ends with exit code 1.
    auto root = orlen::FileSystem::makeTemporaryFolder("orlen-permission-memory-bench-");
    if (!root) return 1;
    const fs::path home = *root;

    orlen::AppIdentity identity;
    identity.bundlePath = "/opt/orlen-player/bin/orlen-player";
    identity.resolvedPath = identity.bundlePath;
    identity.arguments = {identity.bundlePath};
    identity.home = home.string();
    identity.version = "3.2";
    identity.build = "417";
    Wizard wizard;
    orlen::ManualClock clock;
    orlen::Defaults store("qx", home / "store", orlen::Defaults::Mode::Memory);
    // Both paths point at nothing that exists, so the log's login times don't come from the
    // session of the machine running the bench.
    orlen::LoginClock login({"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50});
    qx::QXPermissionState state({identity, store, wizard, clock});
    qx::QXDecisionFile log({identity, state, store, wizard, login, clock});

    // Seven permissions make a record of about 2 KB.
    std::vector<qx::QXPermission> permissions;
    // The last lambda captures `i` by value because it is called after the loop variable is gone.
    // Even numbers answer true, so permissions 0, 2, 4 and 6 are granted and 1, 3 and 5 are not.
    for (int i = 0; i < 7; ++i)
        permissions.emplace_back("permission-" + std::to_string(i), "Permission number " + std::to_string(i),
                                 "Benefit.", std::vector<std::string>{"One", "Two", "Three"}, "Never more.",
                                 "x-pane:" + std::to_string(i), [i] { return i % 2 == 0; }, nullptr, nullptr, true,
                                 std::nullopt, std::vector<std::string>{"Orlen Player", "orlen-player helper"},
                                 std::nullopt, true, std::nullopt, qx::QXViewMaker{}, false, true);
    constexpr int rounds = 200;
    std::vector<double> writes, bare;
    for (int i = 0; i < rounds; ++i) {
        const auto from = Steady::now();
        state.write(permissions, {});
        writes.push_back(elapsedMs(from, Steady::now()));
    }
    // Read back only after the timed writes, so the floor below writes exactly the bytes the
    // record ended up with.
    const fs::path record = state.fileURL();
    std::ifstream in(record, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const fs::path beside = home / "bare.json";
    for (int i = 0; i < rounds; ++i) {
        const auto from = Steady::now();
        // Same options and same folder as the record but another name: the difference between the
        // two figures is then the state's own work, and the record stays untouched.
        orlen::AtomicFile::replace(beside, bytes, qx::QXPermissionState::recordFileOptions);
        bare.push_back(elapsedMs(from, Steady::now()));
    }
    print("record_bytes", static_cast<double>(bytes.size()), "bytes");
    print("write_ms", orlen::bench::percentile(writes, 0.95), "ms");
    print("peer_atomic_write_ms", orlen::bench::percentile(bare, 0.95), "ms");

    // A full log, then one append at a time, each waited for.
    const std::string decision(160, 'd');
    for (int i = 0; i < 400; ++i) log.append(decision, {{"accessibility", true}, {"input-monitoring", false}});
    // Drains the 400 queued entries before timing starts; otherwise the first sample would also
    // pay for them.
    log.flush(30);
    std::vector<double> appends, copies;
    for (int i = 0; i < rounds; ++i) {
        const auto from = Steady::now();
        log.append(decision, {{"accessibility", true}, {"input-monitoring", false}});
        // Inside the timed span on purpose: `append` alone may only queue the entry, so the sample
        // runs until the flush returns.
        log.flush(30);
        appends.push_back(elapsedMs(from, Steady::now()));
    }
    // Both paths are built before the fork, so the child has no strings to allocate before it
    // calls exec.
    const std::string file = log.file().string();
    const std::string copy = (home / "copy.jsonl").string();
    for (int i = 0; i < rounds; ++i) {
        const auto from = Steady::now();
        // Each sample covers fork, exec, the copy and the wait, so starting the process is part of
        // this floor.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("cp", "cp", file.c_str(), copy.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        copies.push_back(elapsedMs(from, Steady::now()));
    }
    print("log_bytes", static_cast<double>(fs::file_size(file)), "bytes");
    print("append_queue_ms", orlen::bench::median(appends), "ms");
    print("peer_cp_ms", orlen::bench::median(copies), "ms");
    // With an error code, a failed removal doesn't throw and the printed figures still end in exit
    // code 0.
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
