#pragma once
// UTF-8 as the product checks it: well-formed sequences only (no overlong
// forms, surrogates or code points beyond U+10FFFF).
#include <cstddef>
#include <string>
#include <string_view>

namespace orlen::unicode {

// Length of the well-formed UTF-8 sequence at `p` (at most `available` bytes),
// or 0 when it is not one (overlong, surrogate, beyond U+10FFFF, cut short).
std::size_t sequenceLength(const unsigned char* p, std::size_t available);

bool isValidUTF8(std::string_view text);
// Valid UTF-8 without a NUL character: what C strings and GLib take as text.
bool isValidUTF8Text(std::string_view text);
bool isASCII(std::string_view text);

// The number of code points of valid UTF-8 text.
std::size_t codePointCount(std::string_view text);

// `text` with each ill-formed part replaced by U+FFFD (ICU's replacement rule);
// valid text comes back unchanged.
std::string withReplacements(std::string_view text);

}  // namespace orlen::unicode
