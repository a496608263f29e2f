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

std::vector<std::string> NavigationRule::selftest() {
    struct Row {
        const char* url;
        bool newWindow;
        bool popupOpen;
        Answer want;
    };
    static const Row rows[] = {
        {"", false, false, Answer::allow},
        {"/relative/path", false, false, Answer::allow},
        {"https://a.example/", false, false, Answer::allowInPage},
        {"HTTP://a.example/", false, false, Answer::allowInPage},
        {"about:blank", false, false, Answer::allowInPage},
        {"blob:https://a.example/1", false, false, Answer::allowInPage},
        {"data:text/html,x", false, false, Answer::allowInPage},
        {"https://a.example/", true, false, Answer::loadHereCancel},
        {"https://a.example/", true, true, Answer::allowInPage},
        {"mailto:someone@example.com", false, false, Answer::refuse},
        {"mailto:someone@example.com", true, true, Answer::refuse},
        {"spotify:track:1", false, false, Answer::refuse},
        {"javascript:alert(1)", false, false, Answer::refuse},
    };
    std::vector<std::string> failures;
    for (const auto& r : rows)
        if (decide(r.url, r.newWindow, r.popupOpen) != r.want)
            failures.push_back(std::string("navigation ") + r.url + (r.newWindow ? " new window" : "") +
                               (r.popupOpen ? " pop-up open" : "") + ": wrong answer");
    return failures;
}

}  // namespace orlen
