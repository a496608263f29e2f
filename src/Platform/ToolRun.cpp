/*
 * Forks a tool into its own process group and passes through fixed stages: learn whether exec
 * worked, read the output until it ends or time runs out, wait for the exit, sweep the group, and
 * reap. One deadline, set on entry, covers both the reading and the wait for exit. Reaping comes
 * last because the unreaped child keeps its id, and so the group's, from being reused.
 */
#include "Platform/ToolRun.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

using Steady = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Waits up to `seconds` for child `pid` to end, without reaping it.
bool exitedWithin(pid_t pid, double seconds) {
    const auto until = Steady::now() + std::chrono::duration<double>(std::max(0.0, seconds));
    for (;;) {
        // Zeroed because waitid with WNOHANG also returns 0 when nothing has ended; `si_pid` then
        // stays 0 and tells the two cases apart.
        siginfo_t info{};
        int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) return true;
        // Errors such as ECHILD count as ended, since waiting longer could not change the answer.
        if (r < 0 && errno != EINTR) return true;
        if (Steady::now() >= until) return false;
        ::usleep(10'000);
    }
}

}  // namespace

ToolRun::Result ToolRun::run(const std::string& program, const std::vector<std::string>& arguments, double timeout) {
    const auto deadline = Steady::now() + std::chrono::duration<double>(std::max(0.0, timeout));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {-1, std::string("could not make a pipe: ") + std::strerror(errno)};
    Fd readEnd{ends[0]}, writeEnd{ends[1]};
    // Written by the child when exec fails; closed by a successful exec.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {-1, std::string("could not make a pipe: ") + std::strerror(errno)};
    Fd execRead{ends[0]}, execWrite{ends[1]};

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, which must not change from here on. The list is built before
    // the fork so that the child need not allocate memory.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) return {-1, "could not start " + program + ": " + std::strerror(errno)};
    // The child calls plain system functions up to exec or _exit. Copies made by dup2 lose the
    // close-on-exec flag, so the tool keeps its three standard streams while the pipe ends close.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(writeEnd.fd, STDOUT_FILENO);
        ::dup2(writeEnd.fd, STDERR_FILENO);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        ::execv(program.c_str(), argv.data());
        int error = errno;
        [[maybe_unused]] auto n = ::write(execWrite.fd, &error, sizeof error);
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // on both sides, so the group exists before any signal
    // The parent must drop both write ends, or neither of its reads would come to an end of file.
    writeEnd.reset();
    execWrite.reset();

    int execError = 0;
    ssize_t got;
    do got = ::read(execRead.fd, &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    // A whole int is the errno of a failed exec; a successful exec closes the pipe and the read
    // gives 0. An exit status of 127 further down is therefore the tool's own.
    if (got == static_cast<ssize_t>(sizeof execError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return {-1, "could not start " + program + ": " + std::strerror(execError)};
    }

    std::string out;
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{readEnd.fd, POLLIN, 0};
        // Waiting at most a second at a time keeps the value within int; the loop then works out
        // the time left again.
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;
        char buffer[8192];
        ssize_t n = ::read(readEnd.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }

    // The child stays unreaped until its group is swept.
    const double left = std::chrono::duration<double>(deadline - Steady::now()).count();
    // A tool may close its output and still be running, so it gets the rest of its time: with a
    // limit of 10 seconds and output ended at 4, up to 6 more. After a timeout it is looked at
    // just once.
    if (timedOut ? !exitedWithin(pid, 0) : !exitedWithin(pid, left)) {
        ::kill(-pid, SIGTERM);
        if (!exitedWithin(pid, 1.0)) ::kill(-pid, SIGKILL);
    }
    ::kill(-pid, SIGKILL);  // whatever of the group outlived the tool
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}

    if (!unicode::isValidUTF8(out)) out.clear();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return {code, out};
}

}  // namespace orlen
