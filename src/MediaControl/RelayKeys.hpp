#pragma once
// What both ends of the relay derive from a pairing's shared key: the room
// that names the phone's mailbox on the relay, the proof with which this
// machine claims the room, and one seal key per direction. Pure functions.
#include <optional>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct RelayKeys {
    enum class Direction { request, reply };

    // The direction's three-letter tag ("req" or "rep").
    static std::string_view tag(Direction direction);
    // The direction whose tag is exactly `text`; nothing for any other string.
    static std::optional<Direction> direction(std::string_view text);

    // 32 lower-case hexadecimal characters.
    static std::string room(ByteView sharedKey);
    // 64 lower-case hexadecimal characters.
    static std::string macProof(ByteView sharedKey);
    // 32 bytes; the two directions get different keys.
    static Bytes sealKey(ByteView sharedKey, Direction direction);
};

}  // namespace orlen
