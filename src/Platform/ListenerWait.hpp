#pragma once
// One thread's wait for connections on a listening socket that other threads
// wait on too. Each new connection wakes one waiting thread (EPOLLEXCLUSIVE,
// on kernels that have it), not every one of them, and never one that is busy
// elsewhere. watch, unwatch and end may be called from any thread.
#include <optional>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

class ListenerWait {
public:
    // nullopt when the system refuses (out of descriptors).
    static std::optional<ListenerWait> make();

    void watch(int listener);
    void unwatch(int listener);
    // Returns once a watched socket has a connection waiting, or once end()
    // has been called (at once from then on); also on a signal. Whoever is
    // woken checks which.
    void wait();
    // Wakes the waiting thread, and every wait after this returns at once.
    void end();

private:
    ListenerWait(FileDescriptor poll, FileDescriptor ended) : poll_(std::move(poll)), ended_(std::move(ended)) {}
    FileDescriptor poll_;   // epoll
    FileDescriptor ended_;  // eventfd, readable once end() is called
};

}  // namespace orlen
