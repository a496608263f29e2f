/*
 * Starts a child with its output on a pipe and splits the work over two threads: a reader collects
 * the bytes while the calling thread polls for the exit until the deadline. The two meet through a
 * stop flag, a promise that marks the end of reading, and a shared buffer that the caller takes
 * once the reader is joined.
 */
#include "Platform/TimedCommand.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "Platform/FileDescriptor.hpp"
#include "Platform/ProcessStart.hpp"

namespace orlen {

namespace {

using Clock = std::chrono::steady_clock;

// Nothing while the child runs, else its exit code, or 128 plus the signal: SIGKILL gives 128 + 9
// = 137. A value means the child is reaped, so its id must not be signalled or waited for again.
std::optional<int> reaped(int pid) {
    int status = 0;
    pid_t got;
    do got = ::waitpid(pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0) return std::nullopt;
    if (got < 0) return 128;  // reaped elsewhere: no status to trust
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::chrono::milliseconds millis(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace

bool TimedCommand::isExecutableFile(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

TimedCommand::Outcome TimedCommand::run(const std::vector<std::string>& argv, const Timing& timing) {
    Outcome outcome;
    int ends[2];
    if (argv.empty() || ::pipe2(ends, O_CLOEXEC) != 0) return outcome;
    FileDescriptor readEnd(ends[0]), writeEnd(ends[1]);
    int pid = ProcessStart::withOutput(argv, {}, writeEnd.get());
    // While the parent held this end, the reader would see no end of file after the child's exit.
    writeEnd.reset();
    if (pid <= 0) return outcome;
    outcome.started = true;

    // Read while the child runs, so it never stalls on a full pipe. The
    // reader looks at `stop` between short waits, so joining it never hangs.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto bytes = std::make_shared<std::string>();
    std::promise<void> ended;
    auto readDone = ended.get_future();
    std::thread reader([fd = std::move(readEnd), stop, bytes, ended = std::move(ended)]() mutable {
        char buffer[65536];
        while (!stop->load()) {
            pollfd one{fd.get(), POLLIN, 0};
            int ready = ::poll(&one, 1, 100);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) break;
            if (ready == 0) continue;
            ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            bytes->append(buffer, static_cast<std::size_t>(got));
        }
        ended.set_value();
    });
    // The reader checks the flag before each wait of at most 100 ms, so the join is short even
    // when the pipe stays open.
    auto joinReader = [&] {
        stop->store(true);
        reader.join();
    };

    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timing.limit));
    std::optional<int> status = reaped(pid);
    while (!status && Clock::now() < deadline) {
        std::this_thread::sleep_for(millis(timing.poll));
        status = reaped(pid);
    }
    if (!status) {
        ::kill(pid, SIGTERM);
        // Killed and reaped there when the grace passes.
        ProcessStart::waitForExit(pid, millis(timing.drain), millis(timing.poll));
        joinReader();
        outcome.timedOut = true;
        return outcome;
    }
    // This must come before the join: stopping the reader also fulfils the promise, and cut-off
    // output would then pass for complete.
    bool drained = readDone.wait_for(millis(timing.drain)) == std::future_status::ready;
    joinReader();
    outcome.exitedZero = *status == 0;
    // The reader has been joined, so nothing appends to the buffer while it is moved out.
    if (drained) outcome.output = std::move(*bytes);
    return outcome;
}

}  // namespace orlen
