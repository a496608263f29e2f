#include "Platform/TerminationWatch.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace orlen {

namespace {

// The self-pipe's write end: the one thing a signal handler may reach.
std::atomic<int> wakeWrite{-1};

extern "C" void onSigterm(int) {
    int saved = errno;
    char byte = 'T';
    // A full pipe means a wake-up is already pending: losing this byte is fine.
    [[maybe_unused]] ssize_t n = ::write(wakeWrite.load(std::memory_order_relaxed), &byte, 1);
    errno = saved;
}

}  // namespace

std::optional<std::string> TerminationWatch::start(std::function<void()> onSignal) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return std::string("the watch was started before");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::string(std::strerror(errno));
    // The watcher blocks on its read end; the handler never blocks on its write.
    int flags = ::fcntl(fds[0], F_GETFL);
    ::fcntl(fds[0], F_SETFL, flags & ~O_NONBLOCK);
    wakeWrite = fds[1];
    // Both ends live as long as the process: the handler may run at any time.
    std::thread([readEnd = fds[0], onSignal = std::move(onSignal)] {
        char buf[64];
        for (;;) {
            ssize_t n = ::read(readEnd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i) onSignal();
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = onSigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    return std::nullopt;
}

}  // namespace orlen
