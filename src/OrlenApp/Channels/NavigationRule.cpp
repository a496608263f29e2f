/*
 * Sorts an address by its scheme alone: decide() finds where the scheme ends, checks its
 * characters and then asks isWebScheme(), which ignores case.
 */
#include "Channels/NavigationRule.hpp"

#include <cctype>

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Ascii.hpp"

namespace orlen {

bool NavigationRule::isWebScheme(std::string_view scheme) {
    std::string s = Ascii::lower(scheme);
    return s == "http" || s == "https" || s == "about" || s == "blob" || s == "data";
}

NavigationRule::Answer NavigationRule::decide(std::string_view url, bool newWindow, bool popupOpen) {
    if (url.empty()) return Answer::allow;
    auto colon = url.find(':');
    // A colon behind the first slash, question mark or hash belongs to the path or query:
    // "/watch?t=1:20" has no scheme and is allowed, while "mailto:a" has the scheme "mailto" and
    // is refused.
    auto stop = url.find_first_of("/?#");
    if (colon == std::string_view::npos || colon == 0 || (stop != std::string_view::npos && stop < colon))
        return Answer::allow;
    std::string_view scheme = url.substr(0, colon);
    for (char c : scheme)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return Answer::allow;
    if (!isWebScheme(scheme)) return Answer::refuse;
    if (!newWindow || popupOpen) return Answer::allowInPage;
    return Answer::loadHereCancel;
}

}  // namespace orlen
