#pragma once
// The text rules the tag readers share: decoding stored bytes, the cleaning of
// a tag's text, the year rule and strict decimal numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct TagText {
    // ISO-8859-1 bytes as UTF-8 (every byte is one code point).
    static std::string latin1(ByteView bytes);
    // The bytes as they are when they are well-formed UTF-8; nullopt otherwise.
    static std::optional<std::string> utf8(ByteView bytes);
    // The cleaning rule: every U+0000 removed (anywhere, so a NUL-separated
    // list runs together), then white space and line breaks trimmed at both
    // ends; nullopt when nothing is left or there was no text.
    static std::optional<std::string> cleaned(const std::optional<std::string>& text);
    // The year rule: the cleaned text's first four characters (all of it when
    // shorter) read as a decimal number; "2004-05-01" gives 2004, "c. 1990"
    // nothing.
    static std::optional<std::int64_t> year(const std::optional<std::string>& text);
    // `text`, whole, as a decimal integer with an optional leading "+" or "-"
    // and nothing else (no blanks); nullopt when it does not read or does not
    // fit in 64 bits.
    static std::optional<std::int64_t> decimal(std::string_view text);
};

}  // namespace orlen
