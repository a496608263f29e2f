// bench_swap_locks [ROUNDS]: times one round of taking the install locks
// beside two install folders (takeBesideLocks) plus their shared installation
// locks (takeExclusive) and letting go, beside a loop making the same
// open/flock/fstat calls by hand; then how long after a holder process lets
// go a wait holds the lock (its poll is 0.2 s); then how long a FIFO at the
// shared lock path takes to become a hint. Prints "<figure> <value> <unit>".
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/BenchStats.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/SharedLock.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orlen::bench::elapsedMs;
using orlen::bench::median;
using orlen::bench::percentile;

namespace {

qx::SwapRun scratchRun(const fs::path& top) {
    qx::SwapRun run({}, qx::Seal({}), qx::RehearsalSwitches{}, std::nullopt);
    run.hooks.lockFolders = std::make_pair((top / "shared").string(), (top / "shared/locks").string());
    return run;
}

// The calls one round makes, by hand: the lock root's folders opened and
// checked, each shared lock file opened, checked, locked and its name
// compared, each file beside the install folders tried exclusive, opened,
// checked twice, locked and its name compared.
void bareRound(const fs::path& top, const std::vector<std::string>& sharedNames, const std::vector<std::string>& beside) {
    struct stat st {};
    std::vector<int> fds;
    int parent = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fstatat(parent, "shared", &st, AT_SYMLINK_NOFOLLOW);
    int shared = ::openat(parent, "shared", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::fstat(shared, &st);
    ::faccessat(shared, ".", W_OK | X_OK, 0);
    ::fstatat(shared, "locks", &st, AT_SYMLINK_NOFOLLOW);
    int locks = ::openat(shared, "locks", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::fstat(locks, &st);
    ::faccessat(locks, ".", W_OK | X_OK, 0);
    for (const auto& name : sharedNames) {
        ::fstatat(locks, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        int fd = ::openat(locks, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CREAT | O_CLOEXEC, 0644);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        ::fstat(fd, &st);
        ::flock(fd, LOCK_EX | LOCK_NB);
        ::fstat(fd, &st);
        ::lstat((top / "shared/locks" / name).c_str(), &st);
        fds.push_back(fd);
    }
    int apps = ::open((top / "Apps").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const auto& name : beside) {
        int fd = ::openat(apps, name.c_str(), O_RDONLY | O_NONBLOCK | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) fd = ::openat(apps, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        ::fstat(fd, &st);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        ::fstat(fd, &st);
        ::fstat(fd, &st);
        ::flock(fd, LOCK_EX | LOCK_NB);
        ::fstat(fd, &st);
        ::lstat((top / "Apps" / name).c_str(), &st);
        fds.push_back(fd);
    }
    for (int fd : fds) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    for (int fd : {apps, locks, shared, parent}) ::close(fd);
}

// A process holding `file` exclusively until its standard input closes.
struct HolderProcess {
    pid_t pid = -1;
    int in = -1;
    explicit HolderProcess(const std::string& file) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[0], 0);
            ::execl("/usr/bin/flock", "flock", "-x", file.c_str(), "cat", nullptr);
            ::_exit(127);
        }
        ::close(fds[0]);
        in = fds[1];
        // Held once a try of our own fails.
        for (;;) {
            int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            if (held) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void letGo() {
        ::close(in);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    char tmpl[] = "/tmp/bench-swap-locks-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path top = tmpl;
    fs::create_directories(top / "Apps");
    const std::vector<std::string> bundles = {(top / "Apps/A.app").string(), (top / "Apps/B.app").string()};
    qx::SwapRun run = scratchRun(top);
    auto folder = qx::Folder::open((top / "Apps").string());

    std::vector<double> oneUs, bareUs;
    std::vector<std::string> sharedNames, beside = {".A.app.qxu-lock", ".B.app.qxu-lock"};
    for (const auto& b : bundles) sharedNames.push_back(qx::SwapPaths::lockFileName(b));
    for (int i = 0; i < rounds + rounds / 10; ++i) {
        auto t0 = Clock::now();
        {
            qx::HeldLocks held(run);
            auto wait = qx::BesideLocks::takeBesideLocks(run, *folder, {"A.app", "B.app"}, qx::BesideLock::lock, 0, 0,
                                                         held);
            qx::SharedLock::takeExclusive(run, bundles, held);
            if (wait.kind != qx::LockWait::Kind::taken || held.sharedFds().size() != 2) {
                std::fprintf(stderr, "locks not taken: %s\n", wait.text.c_str());
                return 1;
            }
        }
        auto t1 = Clock::now();
        bareRound(top, sharedNames, beside);
        auto t2 = Clock::now();
        if (i < rounds / 10) continue;  // warm-up
        oneUs.push_back(elapsedMs(t0, t1) * 1000);
        bareUs.push_back(elapsedMs(t1, t2) * 1000);
    }
    std::printf("beside_and_shared_us %.2f us\n", median(oneUs));
    std::printf("peer_bare_calls_us %.2f us\n", median(bareUs));
    std::printf("beside_and_shared_ratio %.2f ratio\n", median(oneUs) / median(bareUs));

    // A holder lets go at a random moment of a wait; the wait holds the lock how much later?
    const std::string lock = (top / "Apps/.A.app.qxu-lock").string();
    std::mt19937 random(7);
    std::vector<double> seenMs;
    for (int i = 0; i < 12; ++i) {
        HolderProcess holder(lock);
        Clock::time_point released;
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
            holder.letGo();
            released = Clock::now();
        });
        qx::HeldLocks held(run);
        auto wait = qx::BesideLocks::takeBesideLocks(run, *folder, {"A.app"}, qx::BesideLock::lock, 10, 10, held);
        auto taken = Clock::now();
        releaser.join();
        if (wait.kind != qx::LockWait::Kind::taken) return 1;
        seenMs.push_back(elapsedMs(released, taken));
    }
    std::printf("release_seen_ms %.1f ms\n", percentile(seenMs, 1.0));
    std::printf("release_seen_median_ms %.1f ms\n", median(seenMs));

    // A FIFO without a writer at the shared lock path.
    const std::string fifoBundle = (top / "Apps/Fifo.app").string();
    ::mkfifo(qx::SharedLock::lockPath(run, fifoBundle).c_str(), 0644);
    std::vector<double> fifoMs;
    for (int i = 0; i < 50; ++i) {
        auto t0 = Clock::now();
        qx::HeldLocks held(run);
        qx::SharedLock::takeExclusive(run, {fifoBundle}, held);
        fifoMs.push_back(elapsedMs(t0, Clock::now()));
        if (held.hints.size() != 1) return 1;
    }
    std::printf("fifo_hint_ms %.3f ms\n", percentile(fifoMs, 1.0));
    fs::remove_all(top);
    return 0;
}
