#pragma once
// Unicode white space (the White_Space property: spaces, tabs, line breaks,
// NEL, no-break and ideographic spaces, line and paragraph separators).
#include <string_view>

namespace orlen::unicode {

bool isWhiteSpace(char32_t c);
// Valid UTF-8 `text` without white space at either end.
std::string_view trimWhiteSpace(std::string_view text);
// Valid UTF-8 `text` without space separators (general category Zs: the
// space, no-break and ideographic spaces...) or horizontal tabs at either end;
// line breaks stay.
std::string_view trimSpaces(std::string_view text);

}  // namespace orlen::unicode
