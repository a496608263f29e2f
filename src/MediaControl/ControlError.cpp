/*
 * Maps each refusal kind through one table to its log name, wire code and HTTP status, and builds
 * the strings made from them. The payload is a variant holding nothing, a count or a text: count()
 * and detail() read it with a neutral fallback and description() prints it, while replyBody() uses
 * the wire code alone.
 */
#include "MediaControl/ControlError.hpp"

#include <cstdlib>

namespace orlen {
namespace {

struct Row {
    const char* name;
    const char* wire;
    int status;
};

// The enum value is the index, so the rows must keep the order of Kind, one row per kind:
// unsupportedVersion is 2 and reads the third row. A kind inserted in the middle needs its row at
// the same place.
const Row& row(ControlError::Kind kind) {
    static const Row rows[] = {
        {"bodyTooLarge", "body_too_large", 413},
        {"malformedRequest", "malformed", 400},
        {"unsupportedVersion", "unsupported_version", 400},
        {"unknownCommand", "unknown_command", 400},
        {"textTooLong", "text_too_long", 400},
        {"channelTooLong", "channel_too_long", 400},
        {"browserOrigin", "browser_origin", 403},
        {"unknownDevice", "unknown_device", 401},
        {"badSignature", "bad_signature", 401},
        {"missingSignatureHeaders", "missing_signature", 401},
        {"staleTimestamp", "stale_timestamp", 401},
        {"replayedNonce", "replayed_nonce", 409},
        {"pairingRefused", "pairing_refused", 401},
        {"pairingUnknownSession", "pairing_unknown_session", 401},
        {"pairingLocked", "pairing_locked", 429},
        {"notFound", "not_found", 404},
        {"methodNotAllowed", "method_not_allowed", 405},
    };
    return rows[static_cast<size_t>(kind)];
}

}  // namespace

ControlError::ControlError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {
    // Built once here because what() is noexcept and returns a pointer, so the string must live as
    // long as the object.
    what_ = description();
}

// Payload kinds get a zero or empty payload of their own type, which matters because operator==
// compares payloads: of(Kind::textTooLong) equals textTooLong(0).
ControlError ControlError::of(Kind kind) {
    switch (kind) {
    case Kind::bodyTooLarge:
    case Kind::unsupportedVersion:
    case Kind::textTooLong:
    case Kind::channelTooLong:
        return {kind, std::int64_t{0}};
    case Kind::malformedRequest:
    case Kind::unknownCommand:
        return {kind, std::string()};
    default:
        return {kind, std::monostate{}};
    }
}

std::int64_t ControlError::count() const {
    if (auto* n = std::get_if<std::int64_t>(&payload_)) return *n;
    return 0;
}

const std::string& ControlError::detail() const {
    static const std::string none;
    if (auto* s = std::get_if<std::string>(&payload_)) return *s;
    return none;
}

const char* ControlError::wireCode() const { return row(kind_).wire; }

int ControlError::httpStatus() const { return row(kind_).status; }

std::string ControlError::replyBody() const { return std::string("{\"error\":\"") + wireCode() + "\"}"; }

std::string ControlError::description() const {
    std::string out = row(kind_).name;
    if (auto* n = std::get_if<std::int64_t>(&payload_)) out += "(" + std::to_string(*n) + ")";
    else if (auto* s = std::get_if<std::string>(&payload_)) out += "(" + *s + ")";
    return out;
}

const char* ControlError::what() const noexcept { return what_.c_str(); }

}  // namespace orlen
