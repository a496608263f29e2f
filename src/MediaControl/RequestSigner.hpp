#pragma once
// The phone's side of request signing: the four headers of one request.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {

class RequestSigner {
public:
    // Seconds since 1970-01-01 UTC; must be callable from any thread.
    using Now = std::function<double()>;

    // `now` stamps each request; required.
    RequestSigner(std::string deviceId, Bytes key, Now now);

    const std::string& deviceId() const { return deviceId_; }

    // Exactly "X-Orlen-Device", "X-Orlen-Ts", "X-Orlen-Nonce" and "X-Orlen-Sig".
    // The time is the clock truncated toward zero to whole seconds (saturated
    // at the 64-bit limits); the nonce 16 fresh random bytes in base64url
    // (22 characters). The overrides replace either.
    std::map<std::string, std::string> headers(std::string_view method, std::string_view path, std::string_view body,
                                               std::optional<std::int64_t> timestampOverride = std::nullopt,
                                               std::optional<std::string> nonceOverride = std::nullopt) const;

private:
    std::string deviceId_;
    Bytes key_;
    Now now_;
};

// Seconds as a whole 64-bit count, truncated toward zero and saturated at the
// limits (a NaN reads as 0).
std::int64_t wholeSeconds(double seconds);

}  // namespace orlen
