#pragma once
// Signed control requests. A paired phone proves every control request with
// four headers; the signature is HMAC-SHA256, under the pairing key, of
//
//     METHOD \n target \n ts \n nonce \n sha256hex(body)
//
// - METHOD: the method upper-cased ("POST", "GET");
// - target: the request target of the request line exactly as sent, its query
//   included when it has one ("/control/v1/state?x=1"); the control server
//   hands the verifier the target unchanged;
// - ts: the "X-Orlen-Ts" value as a decimal integer (a "-" for negative values,
//   no leading zeros, no "+");
// - nonce: the "X-Orlen-Nonce" value unchanged;
// - the body's SHA-256 as 64 lower-case hexadecimal digits (an empty body
//   hashes the empty input).
// No other header is covered. The signature travels as base64url without
// padding (43 characters).
#include <cstdint>
#include <string>
#include <string_view>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {

// The four signed headers, as written by the signer. On the wire names are
// case-insensitive; the verifier looks them up lower-cased.
struct ControlHeader {
    static constexpr const char* device = "X-Orlen-Device";
    static constexpr const char* timestamp = "X-Orlen-Ts";
    static constexpr const char* nonce = "X-Orlen-Nonce";
    static constexpr const char* signature = "X-Orlen-Sig";
};

struct ControlSignature {
    static std::string signingString(std::string_view method, std::string_view path, std::int64_t ts,
                                     std::string_view nonce, std::string_view body);
    // base64url (no padding) of HMAC-SHA256 over the signing string.
    static std::string sign(ByteView key, std::string_view method, std::string_view path, std::int64_t ts,
                            std::string_view nonce, std::string_view body);
};

}  // namespace orlen
