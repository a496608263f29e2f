#pragma once
// What a channel page may navigate to: web addresses stay in the page (a
// request for a new window loads in the same page unless a sign-in window is
// open), everything else (mail links, links into other programs) is refused.
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct NavigationRule {
    enum class Answer {
        allow,           // no address or no scheme: the engine's plain allow
        allowInPage,     // a web address: proceeds in this view, never handed to another program
        loadHereCancel,  // a new-window request: load it in this page, cancel the new window
        refuse,          // not a web scheme: logged and cancelled
    };

    // `newWindow` is true for a request that has no target frame.
    static Answer decide(std::string_view url, bool newWindow, bool popupOpen);
    static bool isWebScheme(std::string_view scheme);
};

}  // namespace orlen
