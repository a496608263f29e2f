#pragma once
// Whole numbers written for a locale: its digits and its grouping separators
// ("1,234" in en_US, "1.234" in de_DE, "1 234" in fr_FR).
#include <cstdint>
#include <string>
#include <string_view>

namespace orlen::unicode {

// `value` in the decimal style of the locale `localeId` (an ICU or POSIX
// name such as "en_US" or "de_DE.UTF-8"; an unknown one falls back to ICU's
// root forms); plain ASCII digits when the locale's formatter cannot be made.
std::string groupedInteger(std::int64_t value, std::string_view localeId);

}  // namespace orlen::unicode
