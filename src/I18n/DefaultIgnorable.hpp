#pragma once
// Code points a renderer shows as nothing (the Default_Ignorable_Code_Point
// property: zero-width spaces and joiners, soft hyphens, directional marks and
// isolates, variation selectors...).
#include <string>
#include <string_view>

namespace orlen::unicode {

bool isDefaultIgnorable(char32_t c);
// `utf8` without its default-ignorable code points; ill-formed bytes stay as they are.
std::string withoutDefaultIgnorables(std::string_view utf8);

}  // namespace orlen::unicode
