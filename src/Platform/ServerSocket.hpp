#pragma once
// The few socket calls a server makes itself, around its event loop: taking a
// connection from a listening socket already non-blocking (accept4), reading
// what has already arrived and sending what the socket takes, without
// waiting.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

struct ServerSocket {
    struct Accepted {
        FileDescriptor socket;  // non-blocking, close-on-exec
        bool v6 = false;
        std::array<unsigned char, 16> address{};  // an IPv4 address in its first 4 bytes
    };
    // The next connection waiting on the non-blocking listening socket
    // `listener`, or errno (EAGAIN when none waits).
    static std::expected<Accepted, int> accept(int listener);
    // Up to `size` bytes already received on `socket`, without waiting: the
    // count, 0 when the peer has ended, or -errno (-EAGAIN when none is there).
    static std::int64_t receiveNow(int socket, char* into, std::size_t size);
    // What of `first` then `second` `socket` takes now: the count, or
    // -errno (-EAGAIN when its buffer is full). A peer gone is an error,
    // never SIGPIPE.
    static std::int64_t sendNow(int socket, std::string_view first, std::string_view second = {});
    // Lets `socket` hold `bytes` not yet sent (SO_SNDBUF, up to the system's
    // limit), so that one send takes a reply of that size whole and the
    // kernel delivers it as the peer reads. False when refused.
    static bool makeSendRoom(int socket, std::size_t bytes);
};

}  // namespace orlen
