#pragma once
// Character counting as the control protocol means it: user-perceived
// characters (extended grapheme clusters), not bytes or code points.
#include <cstdint>
#include <string_view>

namespace orlen {

struct ControlText {
    // The number of extended grapheme clusters in UTF-8 text ("e" followed by a
    // combining accent is one; a flag of two regional indicators is one;
    // "\r\n" is one). Text that is not valid UTF-8 counts each bad byte as one.
    static std::int64_t characterCount(std::string_view utf8);
};

}  // namespace orlen
