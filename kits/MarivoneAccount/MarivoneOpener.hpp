#pragma once
// What a sign-in or an account page opens through: the user's default
// browser, launched from the window the user started from (its display and
// start-up notice). The application makes one per request from its window;
// the kit never touches the toolkit itself.
#include <string>

namespace marivone {

class MarivoneOpener {
public:
    virtual ~MarivoneOpener() = default;
    // Hands `url` to the default browser; false when no browser took it.
    // Main thread.
    virtual bool openInBrowser(const std::string& url) = 0;
};

}  // namespace marivone
