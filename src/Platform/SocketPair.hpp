#pragma once
// A connected pair of local stream sockets: one end stays here, the other goes
// to a child process. Each end is closed when its owner goes.
#include <cstddef>
#include <optional>
#include <string_view>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

struct SocketPair {
    FileDescriptor ours;
    FileDescriptor theirs;

    // Both ends close-on-exec; `theirs` at a descriptor number of at least
    // `theirsFrom` (so that a child's low descriptors can be set up around
    // it). nullopt when the system refuses.
    static std::optional<SocketPair> make(int theirsFrom = 0);

    struct Sent {
        std::size_t bytes = 0;
        int error = 0;  // the errno that stopped the send (EIO when the peer took nothing); 0 when all went
    };
    // Sends the whole message through interruptions and partial sends; a peer
    // that has gone shows as EPIPE, never as a signal.
    static Sent sendAll(int fd, std::string_view message);
};

}  // namespace orlen
