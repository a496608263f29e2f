#pragma once
// The kernel's table of processes as /proc shows it: every process id, the
// program file each runs, whether a process can still be signalled, and how
// /proc itself is mounted (whether it hides other accounts' processes).
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct ProcessTable {
    // The ids of every process listed, in the order /proc lists them; nullopt
    // with the errno in `error` when the listing cannot start, or when a read
    // of it fails part way (`cut` is then set: the list would be cut short).
    static std::optional<std::vector<int>> ids(int* error = nullptr, bool* cut = nullptr);

    struct Program {
        std::string path;      // as the kernel reports it
        bool unlinked = false;  // the file has no name left (a link count of 0)
    };
    // The program file process `pid` runs; nullopt with the errno in `error`
    // (ENOENT for a kernel thread or a process that is gone, EACCES for
    // another account's process). The link count is read only for a path the
    // kernel marks " (deleted)", but the count decides.
    static std::optional<Program> program(int pid, int* error = nullptr);

    // The processes besides this one whose program file is `path`, in /proc's
    // order. Only this account's can be read, so only they are found.
    static std::vector<int> othersRunning(const std::string& path);

    // Signal 0 to `pid`: 0 when it could be sent, else the errno (ESRCH: no
    // such process; EPERM: it exists but belongs to another account).
    static int probe(int pid);

    // The text of /proc/self/mountinfo; nullopt when it cannot be read.
    static std::optional<std::string> mountInfo();
};

}  // namespace orlen
