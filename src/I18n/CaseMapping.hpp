#pragma once
// Unicode letter case without a language's special rules (the root locale).
#include <string>
#include <string_view>

namespace orlen::unicode {

// The full lower-case mapping of the root locale ("İ" becomes "i̇", "Σ" at a
// word's end "ς"). Ill-formed UTF-8 is replaced by U+FFFD first.
std::string lower(std::string_view text);

// Full case folding, for comparing without letter case ("ß" folds to "ss",
// "ſ" to "s"). Ill-formed UTF-8 is replaced by U+FFFD first.
std::string foldCase(std::string_view text);

// The full upper-case mapping of the root locale ("ß" becomes "SS"). Ill-formed
// UTF-8 is replaced by U+FFFD first.
std::string upper(std::string_view text);

// The first user-perceived character of `text`, upper-cased ("ßen" gives
// "SS", "e\u0301" its capital with the accent); empty for empty text.
std::string upperInitial(std::string_view text);

}  // namespace orlen::unicode
