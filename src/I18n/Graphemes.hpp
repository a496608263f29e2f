#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text: "e"
// followed by a combining accent is one, a flag of two regional indicators is
// one, "\r\n" is one.
#include <cstddef>
#include <string_view>
#include <vector>

namespace orlen::unicode {

// The number of grapheme clusters. Text that is not valid UTF-8 counts each
// bad byte as one.
std::size_t graphemeCount(std::string_view utf8);
// The first `limit` grapheme clusters of `utf8` (all of it when it has fewer),
// as a prefix of its bytes.
std::string_view graphemePrefix(std::string_view utf8, std::size_t limit);
// Each grapheme cluster of `utf8`, in order, as views into it; a bad byte is
// one of its own.
std::vector<std::string_view> graphemes(std::string_view utf8);

}  // namespace orlen::unicode
