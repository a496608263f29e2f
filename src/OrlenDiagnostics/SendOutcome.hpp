#pragma once
// How one report ended; the transport ends every report in exactly one.
#include <string>

namespace orlen {

struct SendOutcome {
    enum class Kind {
        delivered,       // accepted (201) with a valid support code
        refused,         // a final refusal with its status (0: no HTTP answer)
        savedForRetry,   // a transient failure; sent again after the back-off
        malformedReply,  // 201, but no valid support code in the reply
        blocked,         // refused before it was sent (the scrubber found something)
        dropped,         // deleted: unreadable, invalid, or out of attempts
        unavailable,     // diagnostics are not running
        withheld,        // an automatic report the user no longer allows
    };

    Kind kind = Kind::unavailable;
    std::string code;  // delivered
    int status = 0;    // refused

    static SendOutcome delivered(std::string code) { return {Kind::delivered, std::move(code), 0}; }
    static SendOutcome refused(int status) { return {Kind::refused, {}, status}; }
    static SendOutcome savedForRetry() { return {Kind::savedForRetry, {}, 0}; }
    static SendOutcome malformedReply() { return {Kind::malformedReply, {}, 0}; }
    static SendOutcome blocked() { return {Kind::blocked, {}, 0}; }
    static SendOutcome dropped() { return {Kind::dropped, {}, 0}; }
    static SendOutcome unavailable() { return {Kind::unavailable, {}, 0}; }
    static SendOutcome withheld() { return {Kind::withheld, {}, 0}; }

    // Same case with equal payloads.
    bool operator==(const SendOutcome&) const = default;
};

}  // namespace orlen
