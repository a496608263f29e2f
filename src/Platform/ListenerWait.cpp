/*
 * Blocks a thread in epoll on listening sockets plus one eventfd that serves as the stop signal.
 * The events epoll reports are discarded, so a return from the wait says only that something
 * happened, and the caller has to find out what.
 */
#include "Platform/ListenerWait.hpp"

#include <cstdint>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orlen {

std::optional<ListenerWait> ListenerWait::make() {
    FileDescriptor poll(::epoll_create1(EPOLL_CLOEXEC));
    FileDescriptor ended(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!poll || !ended) return std::nullopt;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = ended.get();
    if (::epoll_ctl(poll.get(), EPOLL_CTL_ADD, ended.get(), &event) != 0) return std::nullopt;
    return ListenerWait(std::move(poll), std::move(ended));
}

void ListenerWait::watch(int listener) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.fd = listener;
    if (::epoll_ctl(poll_.get(), EPOLL_CTL_ADD, listener, &event) == 0) return;
    // A kernel without exclusive wake-ups: every waiting thread wakes.
    event.events = EPOLLIN;
    ::epoll_ctl(poll_.get(), EPOLL_CTL_ADD, listener, &event);
}

void ListenerWait::unwatch(int listener) { ::epoll_ctl(poll_.get(), EPOLL_CTL_DEL, listener, nullptr); }

void ListenerWait::wait() {
    epoll_event events[2];
    ::epoll_wait(poll_.get(), events, 2, -1);
}

void ListenerWait::end() {
    const std::uint64_t one = 1;
    // Nothing here reads the counter back, so the eventfd stays readable and level-triggered epoll
    // returns at once from later waits too.
    [[maybe_unused]] auto written = ::write(ended_.get(), &one, sizeof one);
}

}  // namespace orlen
