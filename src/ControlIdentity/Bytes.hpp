/*
 * Copies text to bytes and back one for one, zero bytes included, without checking any encoding.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace orlen
