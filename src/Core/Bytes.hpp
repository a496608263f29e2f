#pragma once
// Byte strings: key material, nonces, digests and DER are Bytes; text stays in
// std::string. The helpers view or copy one as the other without conversion.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline Bytes toBytes(std::string_view text) {
    auto v = asBytes(text);
    return {v.begin(), v.end()};
}
inline std::string textOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// `count` bytes from OpenSSL's secure random generator (seeded by the system).
// Stops the program when there is no secure randomness: nothing sound can go on.
Bytes randomBytes(std::size_t count);

}  // namespace orlen
