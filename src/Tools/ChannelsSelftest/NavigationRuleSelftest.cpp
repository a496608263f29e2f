/*
 * Runs a fixed table of addresses through the inherited decide and returns one text per row that
 * gets a different answer, so an empty list means the rule holds.
 */
#include "ChannelsSelftest/NavigationRuleSelftest.hpp"

namespace orlen {

std::vector<std::string> NavigationRuleSelftest::selftest() {
    struct Row {
        const char* url;
        bool newWindow;
        bool popupOpen;
        Answer want;
    };
    // The flags are newWindow, then popupOpen. One https address shows how they count: allowInPage
    // for a plain navigation, loadHereCancel for a new window, allowInPage again once a pop-up is
    // open. The mailto address is refused with or without the flags.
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
