#pragma once
// Text rules of the Recently watched history, on UTF-8 text: Unicode lower
// case, trimming of white space and line breaks, and counting and cutting by
// user-perceived characters (a letter with its accents is one).
#include <cstddef>
#include <string>
#include <string_view>

namespace orlen::RecentText {

std::string lower(std::string_view text);
// Without white space and line breaks (any Unicode white space) at both ends.
std::string trim(std::string_view text);
std::size_t characters(std::string_view text);
// The first `limit` characters (the whole text when it is shorter).
std::string prefix(std::string_view text, std::size_t limit);

}  // namespace orlen::RecentText
