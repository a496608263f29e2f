/*
 * Spawns a program with its output on a pipe and lets the caller poll separately for output and
 * for the exit. The two are independent: output can end while the child runs, and a finished child
 * can leave output still to be read. exited() stores the final status, and end() and the
 * destructor check it first, so a child already reaped is not signalled again.
 */
#include "Platform/WatchedChild.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/ProcessStart.hpp"

extern char** environ;

namespace orlen {

namespace {

std::optional<int> statusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    // The shell's convention: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return std::nullopt;
}

}  // namespace

std::optional<WatchedChild> WatchedChild::start(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    FileDescriptor readEnd(ends[0]), writeEnd(ends[1]);
    // Only the read end is made non-blocking; the child's own writes still wait when the pipe is
    // full.
    if (::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    // The actions run in this order in the child. The pipe must be on descriptor 1 before
    // everything from 3 up is closed, which includes the original write end.
    bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1) == 0 &&
              posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    // `args` points into these strings, so they must live until posix_spawn returns.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (ok && posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) ok = false;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) return std::nullopt;
    // Returning closes this process's write end. Were it kept open, the reader would never see the
    // end of the output.
    return WatchedChild(static_cast<int>(pid), std::move(readEnd));
}

// The moved-from object keeps pid -1, so its destructor leaves the child alone.
WatchedChild::WatchedChild(WatchedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)), status_(other.status_) {}

WatchedChild::~WatchedChild() {
    if (pid_ > 0 && !status_) end();
}

bool WatchedChild::readAvailable(std::string& into) {
    if (!output_) return false;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // A read of 0 (no writer left) or a real error closes the pipe, and later calls return
        // false at once.
        output_.reset();
        return false;
    }
}

std::optional<int> WatchedChild::exited() {
    if (status_) return status_;
    if (pid_ <= 0) return 128;
    for (;;) {
        int raw = 0;
        pid_t w = ::waitpid(static_cast<pid_t>(pid_), &raw, WNOHANG);
        if (w == pid_) {
            // Storing the status matters: a second waitpid on a reaped pid would fail and give
            // 128.
            if (auto s = statusOf(raw)) return status_ = s;
            return std::nullopt;  // stopped or continued: still there
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return status_ = 128;  // not ours any more
        return std::nullopt;
    }
}

int WatchedChild::end(std::chrono::milliseconds grace) {
    if (auto s = exited()) return *s;
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto s = exited()) return *s;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    // SIGKILL cannot be caught, so this waits without a deadline.
    status_ = ProcessStart::waitForExit(pid_);
    return *status_;
}

}  // namespace orlen
