#pragma once
// Counting the letters of a text by user-perceived character.
#include <cstddef>
#include <string_view>

namespace orlen::unicode {

// How many user-perceived characters of `utf8` begin with a letter (any
// script). Ill-formed UTF-8 counts as no letter.
std::size_t letterCount(std::string_view utf8);

}  // namespace orlen::unicode
