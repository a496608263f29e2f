#pragma once
// UTF-16 text stored as bytes (tag frames, file formats), read into UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace orlen::unicode {

enum class Utf16Order { bigEndian, littleEndian };

// `bytes` read as UTF-16 code units in `order`, as UTF-8 (a byte-order mark
// in them is kept as the character U+FEFF); nullopt when the byte count is
// odd or a surrogate is unpaired.
std::optional<std::string> utf8FromUTF16(std::string_view bytes, Utf16Order order);

}  // namespace orlen::unicode
