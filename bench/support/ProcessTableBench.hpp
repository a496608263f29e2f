#pragma once
// What the benchmarks over the process table share: sleeping children that
// fill it, the least a scan of it does, and a pid namespace with a /proc of
// its own, so that processes of the machine whose program file is gone
// (which every scan samples again) do not stand in for the cost measured.
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ProcessTable.hpp"

namespace orlen::bench {

// A child sleeping ten minutes.
inline pid_t startSleeper() {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/usr/bin/sleep", "sleep", "600", nullptr);
        ::_exit(127);
    }
    return pid;
}

// Sleepers until the table holds at least `count` processes.
inline std::vector<pid_t> fillProcessTable(std::size_t count) {
    std::vector<pid_t> sleepers;
    for (;;) {
        auto ids = orlen::ProcessTable::ids();
        if (!ids || ids->size() >= count) break;
        for (std::size_t n = ids->size(); n < count; ++n) sleepers.push_back(startSleeper());
    }
    return sleepers;
}

inline void endSleepers(const std::vector<pid_t>& sleepers) {
    for (pid_t p : sleepers) ::kill(p, SIGKILL);
    for (pid_t p : sleepers) ::waitpid(p, nullptr, 0);
}

// The least a scan does: list /proc and read every process's program link.
inline void bareProcScan() {
    DIR* dir = ::opendir("/proc");
    char target[4096];
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        [[maybe_unused]] auto n = ::readlink(link.c_str(), target, sizeof target);
    }
    ::closedir(dir);
}

// Runs `work` in a child that is the first process of a pid namespace of its
// own with its own /proc; false when this process may not make one (or the
// child failed). Call it from a process that may be changed for good (a
// forked child): the mount namespace of the caller becomes private.
inline bool inOwnProcessTable(const std::function<void()>& work) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    pid_t first = ::fork();
    if (first < 0) return false;
    if (first == 0) {
        if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) ::_exit(3);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(first, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orlen::bench
