#pragma once
// The window a sign-in or an account page starts from, as the account kit's
// opener: the default browser is launched with that window's display launch
// context (its start-up notice and screen). Without a window, or once it is
// gone, the application's active window stands in, then its first one, then
// the default display. Main thread.
#include <string>

#include "MarivoneAccount/MarivoneOpener.hpp"

namespace Gtk {
class Window;
}

namespace orlen {

class BrowserAnchor final : public marivone::MarivoneOpener {
public:
    explicit BrowserAnchor(Gtk::Window* window);
    ~BrowserAnchor() override;
    BrowserAnchor(const BrowserAnchor&) = delete;
    BrowserAnchor& operator=(const BrowserAnchor&) = delete;

    bool openInBrowser(const std::string& url) override;

private:
    Gtk::Window* resolve() const;

    // Cleared by the window's destruction.
    Gtk::Window* window_ = nullptr;
};

}  // namespace orlen
