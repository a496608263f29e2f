#pragma once
// Unicode normalisation form C (canonical composition).
#include <string>
#include <string_view>

namespace orlen::unicode {

// The NFC form of `text`; ASCII and text already in NFC come back unchanged
// without work. Text that is not valid UTF-8 comes back unchanged.
std::string nfc(std::string_view text);

}  // namespace orlen::unicode
