/*
 * Joins method, target, timestamp, nonce and body hash with newlines, then signs that text with
 * HMAC-SHA256. Two sides get the same signature only if they build the text byte for byte alike.
 */
#include "MediaControl/ControlSignature.hpp"

namespace orlen {

std::string ControlSignature::signingString(std::string_view method, std::string_view path, std::int64_t ts,
                                            std::string_view nonce, std::string_view body) {
    std::string out;
    // The 96 covers four newlines, up to 20 timestamp characters and 64 hash digits, 88 in all.
    out.reserve(method.size() + path.size() + nonce.size() + 96);
    for (char c : method) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    out += '\n';
    out += path;
    out += '\n';
    out += std::to_string(ts);
    out += '\n';
    out += nonce;
    out += '\n';
    out += SHA256Digest::of(body).hexString();
    return out;
}

std::string ControlSignature::sign(ByteView key, std::string_view method, std::string_view path, std::int64_t ts,
                                   std::string_view nonce, std::string_view body) {
    auto mac = ControlBytes::hmacSha256(key, asBytes(signingString(method, path, ts, nonce, body)));
    return ControlBytes::base64URLEncoded(mac);
}

}  // namespace orlen
