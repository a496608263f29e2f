#pragma once
// Unicode normalisation forms C (canonical composition) and D (canonical
// decomposition).
#include <string>
#include <string_view>

namespace orlen::unicode {

// The NFC form of `text`; ASCII and text already in NFC come back unchanged
// without work. Text that is not valid UTF-8 comes back unchanged.
std::string nfc(std::string_view text);
// The NFD form (canonical decomposition), on the same terms.
std::string nfd(std::string_view text);

}  // namespace orlen::unicode
