#pragma once
// SHA-256 through OpenSSL, as the digest bytes or as 64 lower-case hex digits.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct Sha256 {
    using Digest = std::array<std::uint8_t, 32>;

    static Digest of(ByteView data);
    static Digest of(std::string_view data) { return of(asBytes(data)); }
    static std::string hex(ByteView data);
    static std::string hex(std::string_view data) { return hex(asBytes(data)); }
};

}  // namespace orlen
