/*
 * Derives the relay's room, proof and seal keys, each from the shared key and a label, so both
 * ends reach equal values on their own.
 */
#include "MediaControl/RelayKeys.hpp"

#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlProtocolLabels.hpp"

namespace orlen {

std::string_view RelayKeys::tag(Direction direction) {
    return direction == Direction::request ? ControlProtocolLabels::relayRequestTag
                                           : ControlProtocolLabels::relayReplyTag;
}

std::optional<RelayKeys::Direction> RelayKeys::direction(std::string_view text) {
    if (text == ControlProtocolLabels::relayRequestTag) return Direction::request;
    if (text == ControlProtocolLabels::relayReplyTag) return Direction::reply;
    return std::nullopt;
}

std::string RelayKeys::room(ByteView sharedKey) {
    auto code = ControlBytes::hmacSha256(sharedKey, asBytes(ControlProtocolLabels::relayRoomLabel));
    // Half of the 32-byte HMAC: 16 bytes give 32 hexadecimal characters.
    return ControlBytes::hex(ByteView(code).first(16));
}

std::string RelayKeys::macProof(ByteView sharedKey) {
    Bytes input = toBytes(ControlProtocolLabels::relayMacProofLabel);
    // The room goes in as its 32 hexadecimal characters, not as 16 raw bytes; the other end must
    // do the same or the proofs differ.
    std::string r = room(sharedKey);
    input.insert(input.end(), r.begin(), r.end());
    auto code = ControlBytes::hmacSha256(sharedKey, input);
    return ControlBytes::hex(code);
}

Bytes RelayKeys::sealKey(ByteView sharedKey, Direction direction) {
    // The tag at the end of the info is what makes the keys of the two directions differ; the salt
    // is empty.
    Bytes info = toBytes(ControlProtocolLabels::relaySealLabel);
    std::string_view t = tag(direction);
    info.insert(info.end(), t.begin(), t.end());
    return ControlBytes::hkdfSha256(sharedKey, {}, info);
}

}  // namespace orlen
