#pragma once
// Hexadecimal text of bytes: two digits per byte, no separators.
#include <optional>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct Hex {
    enum class Case { lower, upper };

    static std::string encode(ByteView data, Case letters = Case::lower);
    static std::string encode(std::string_view data, Case letters = Case::lower) { return encode(asBytes(data), letters); }
    // An even number of hexadecimal digits (either letter case); nothing else,
    // white space and "0x" included, reads.
    static std::optional<Bytes> decode(std::string_view text);
    // The value of one hexadecimal digit, or -1.
    static int digit(char c);
};

}  // namespace orlen
