#pragma once
// The control protocol's one error type. Every refusal of the protocol (command
// decoding, request verification, pairing, routing) is thrown as a ControlError.
// The payload (a detail word or a count) is for this machine's own log lines and
// is never sent: an error reply carries only {"error": wireCode()} with
// httpStatus().
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace orlen {

class ControlError final : public std::exception {
public:
    enum class Kind {
        bodyTooLarge,             // payload: byte count
        malformedRequest,         // payload: detail text
        unsupportedVersion,       // payload: the version received
        unknownCommand,           // payload: the word received
        textTooLong,              // payload: character count
        channelTooLong,           // payload: character count
        browserOrigin,
        unknownDevice,
        badSignature,
        missingSignatureHeaders,
        staleTimestamp,
        replayedNonce,
        pairingRefused,
        pairingUnknownSession,
        pairingLocked,
        notFound,
        methodNotAllowed,
    };

    static ControlError bodyTooLarge(std::int64_t bytes) { return {Kind::bodyTooLarge, bytes}; }
    static ControlError malformedRequest(std::string detail) { return {Kind::malformedRequest, std::move(detail)}; }
    static ControlError unsupportedVersion(std::int64_t v) { return {Kind::unsupportedVersion, v}; }
    static ControlError unknownCommand(std::string word) { return {Kind::unknownCommand, std::move(word)}; }
    static ControlError textTooLong(std::int64_t characters) { return {Kind::textTooLong, characters}; }
    static ControlError channelTooLong(std::int64_t characters) { return {Kind::channelTooLong, characters}; }
    // A case without payload; `kind` must be one of the payload-free kinds.
    static ControlError of(Kind kind);

    Kind kind() const { return kind_; }
    // The count of bodyTooLarge, unsupportedVersion, textTooLong and
    // channelTooLong; 0 for the other cases.
    std::int64_t count() const;
    // The detail of malformedRequest or the word of unknownCommand; empty for
    // the other cases.
    const std::string& detail() const;

    // The code written into the error reply, e.g. "malformed".
    const char* wireCode() const;
    // The reply's HTTP status: 413 for bodyTooLarge, 400 for the other payload
    // cases, and the fixed status of each payload-free case.
    int httpStatus() const;
    // The reply body: {"error":"<wireCode>"}.
    std::string replyBody() const;

    // For logs and test output: the case name and its payload, e.g.
    // malformedRequest(text).
    std::string description() const;
    const char* what() const noexcept override;

    friend bool operator==(const ControlError& a, const ControlError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    using Payload = std::variant<std::monostate, std::int64_t, std::string>;
    ControlError(Kind kind, Payload payload);

    Kind kind_;
    Payload payload_;
    std::string what_;
};

}  // namespace orlen
