/*
 * Builds the signed headers of a request: it settles on a timestamp and a nonce, signs them
 * together with the method, path and body, and returns the same values that went into the
 * signature.
 */
#include "MediaControl/RequestSigner.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "MediaControl/ControlSignature.hpp"

namespace orlen {

std::int64_t wholeSeconds(double seconds) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(seconds)) return 0;
    // 2^63 is exactly representable; everything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (seconds >= limit) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -limit) return std::numeric_limits<std::int64_t>::min();
    // 1.9 gives 1 and -1.9 gives -1.
    return static_cast<std::int64_t>(std::trunc(seconds));
}

RequestSigner::RequestSigner(std::string deviceId, Bytes key, Now now)
    : deviceId_(std::move(deviceId)), key_(std::move(key)), now_(std::move(now)) {
    if (!now_) throw std::invalid_argument("RequestSigner: no clock was given");
}

std::map<std::string, std::string> RequestSigner::headers(std::string_view method, std::string_view path,
                                                          std::string_view body,
                                                          std::optional<std::int64_t> timestampOverride,
                                                          std::optional<std::string> nonceOverride) const {
    std::int64_t ts = timestampOverride ? *timestampOverride : wholeSeconds(now_());
    std::string nonce = nonceOverride ? std::move(*nonceOverride) : ControlBytes::base64URLEncoded(ControlBytes::random(16));
    // The receiver rebuilds the signed text from the headers, so `ts` and `nonce` here must be the
    // very values sent below.
    std::string sig = ControlSignature::sign(key_, method, path, ts, nonce, body);
    return {
        {ControlHeader::device, deviceId_},
        {ControlHeader::timestamp, std::to_string(ts)},
        {ControlHeader::nonce, nonce},
        {ControlHeader::signature, sig},
    };
}

}  // namespace orlen
