#pragma once
// Keys derived from secrets through OpenSSL: HKDF-SHA256 (RFC 5869) and
// PBKDF2 with HMAC-SHA256 (RFC 8018). Pure; callable from any thread.
#include <cstddef>
#include <cstdint>

#include "Core/Bytes.hpp"

namespace orlen {

struct KeyDerivation {
    // `length` bytes of output key material; empty salt and info are allowed.
    static Bytes hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length = 32);
    // `length` bytes from `rounds` iterations over the password and salt; an
    // empty password is allowed (the caller decides whether it protects
    // anything).
    static Bytes pbkdf2Sha256(ByteView password, ByteView salt, std::uint32_t rounds, std::size_t length = 32);
};

}  // namespace orlen
