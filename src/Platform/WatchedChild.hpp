#pragma once
// A program started to answer on its standard output while the caller keeps
// looking: its output comes into a pipe read without waiting, its standard
// input and error are the null device, it inherits this process's
// environment and no other descriptor. The child is always reaped: a child
// still running when the object goes is asked to end, killed a second later
// and waited for.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

class WatchedChild {
public:
    // Starts the program at `argv[0]` (a path); nullopt when it cannot start.
    static std::optional<WatchedChild> start(const std::vector<std::string>& argv);

    WatchedChild(WatchedChild&& other) noexcept;
    WatchedChild& operator=(WatchedChild&&) = delete;
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;
    ~WatchedChild();

    int pid() const { return pid_; }
    // Appends what the child wrote so far to `into`; false once its output
    // has ended (or failed).
    bool readAvailable(std::string& into);
    // Its exit status (as ProcessStart::waitForExit gives it) once it has
    // ended, reaping it; nullopt while it runs.
    std::optional<int> exited();
    // Asks it to end (SIGTERM), kills it (SIGKILL) when it is still there
    // after `grace`, and reaps it. Its exit status, as `exited` gives it.
    int end(std::chrono::milliseconds grace = std::chrono::seconds(1));

private:
    WatchedChild(int pid, FileDescriptor output) : pid_(pid), output_(std::move(output)) {}
    int pid_ = -1;
    FileDescriptor output_;
    std::optional<int> status_;
};

}  // namespace orlen
