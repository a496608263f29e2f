#pragma once
// Byte helpers of the control protocol: secure random bytes, base64url,
// SHA-256, HKDF-SHA256 and HMAC-SHA256 with a constant-time check.
//
// Conventions: request and reply bodies are byte strings (std::string /
// std::string_view); key material, nonces and digests are Bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct SHA256Digest {
    std::array<std::uint8_t, 32> bytes{};

    static SHA256Digest of(ByteView data);
    static SHA256Digest of(std::string_view data) { return of(asBytes(data)); }
    // 64 lower-case hexadecimal digits.
    std::string hexString() const;
    bool operator==(const SHA256Digest&) const = default;
};

struct ControlBytes {
    // `count` bytes from the system's secure random generator (OpenSSL's).
    static Bytes random(std::size_t count);

    // Standard base64 with "+" as "-", "/" as "_" and no "=" padding.
    static std::string base64URLEncoded(ByteView data);
    // Standard base64 with padding (the pairing file's key material).
    static std::string base64Encoded(ByteView data);
    // "-" read as "+", "_" as "/", "=" added up to a multiple of four, then a
    // strict standard decode; so standard base64 with or without padding reads
    // too. Absent on any other character (white space included) or a length
    // that leaves 1 after division by four.
    static std::optional<Bytes> fromBase64URL(std::string_view text);
    // Strict standard base64 with padding.
    static std::optional<Bytes> fromBase64(std::string_view text);

    // Lower-case hexadecimal, two digits per byte, no separators.
    static std::string hex(ByteView data);

    // HKDF with SHA-256 (RFC 5869): `length` bytes of output key material.
    static Bytes hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length = 32);

    static std::array<std::uint8_t, 32> hmacSha256(ByteView key, ByteView data);
    // Whether `code` is exactly HMAC-SHA256(key, data), compared in constant
    // time; any other length is invalid.
    static bool isValidHmacSha256(ByteView code, ByteView key, ByteView data);
};

}  // namespace orlen
