#pragma once
// Percent-escaping with the kept characters as a rule of the caller's: every
// other byte becomes "%" and two upper-case hexadecimal digits.
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

std::string percentEscaped(std::string_view text, bool (*kept)(unsigned char));

// Every "%" and two hexadecimal digits as that byte; none when a "%" is not
// followed by two digits.
std::optional<std::string> percentUnescaped(std::string_view text);

// ASCII letters and digits.
bool isAlphanumericByte(unsigned char c);

}  // namespace orlen
