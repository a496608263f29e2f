#pragma once
// Watches one folder with inotify and hands out the files that took their
// final name there (a rename into the folder, as an atomic replace ends), in
// the order the kernel saw them, each with the moment it was read.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/MainQueue.hpp"

namespace orlen::test {

class FolderWatch {
public:
    struct Event {
        std::string name;
        std::chrono::steady_clock::time_point at;
    };

    // A machine running many test programs at once can run out of inotify
    // instances for a while (each toolkit and web process keeps some): the
    // watch waits up to 30 s for one to come free.
    explicit FolderWatch(const std::filesystem::path& folder) {
        EXPECT_TRUE(MainQueue::runUntil(
            [this] {
                fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
                return fd_ >= 0 || (errno != EMFILE && errno != ENFILE);
            },
            30));
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ok() const { return fd_ >= 0; }

    // The next rename into the folder, waiting at most `ceiling` seconds.
    std::optional<Event> next(double ceiling = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ceiling);
        for (;;) {
            if (pos_ < len_) {
                auto* e = reinterpret_cast<const inotify_event*>(buffer_ + pos_);
                pos_ += sizeof(inotify_event) + e->len;
                return Event{e->len ? std::string(e->name) : std::string(), readAt_};
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            if (n <= 0) continue;
            readAt_ = std::chrono::steady_clock::now();
            len_ = static_cast<std::size_t>(n);
            pos_ = 0;
        }
    }

    // Whether an event is waiting right now, without waiting.
    bool pending() {
        if (pos_ < len_) return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    alignas(inotify_event) char buffer_[4096];
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
    std::chrono::steady_clock::time_point readAt_{};
};

}  // namespace orlen::test
