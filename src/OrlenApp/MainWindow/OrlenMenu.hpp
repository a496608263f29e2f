#pragma once
// The Play menu's relay: a playback command goes to what is in front of the
// user when that takes it (the application hands its one command path, which
// asks FrontRule), else into the channel page on screen. Main thread.
#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class PageOnScreen;

// Who takes the menu's playback commands first: the application's command
// path (the player or page in front), a Quick Player alone in a test.
class QuickPlayerMenu {
public:
    virtual ~QuickPlayerMenu() = default;
    // True when it took the command.
    virtual bool take(const std::string& action) = 0;
};

class OrlenMenu {
public:
    // Commands the Quick Player leaves go into `page`'s page.
    OrlenMenu(QuickPlayerMenu& quickPlayer, const PageOnScreen& page) : quickPlayer_(quickPlayer), page_(page) {}

    // "playPause", "rewind", "forward", "backShort", "forwardShort",
    // "speedUp", "speedDown", "speedReset", "fullscreen".
    static const std::vector<std::string>& actions();

    // Relays `action` to the Quick Player, else to the channel page on screen.
    void tile(const std::string& action);
    // Relays `action` into `page`; logs "ORLEN_MENU <action> -> <answer>" when
    // the page answered (nil without an answer), or "ORLEN_MENU <action>: no
    // channel open". `done` (tests) gets the answer.
    static void tile(const std::string& action, WebKitWebView* page,
                     std::function<void(const std::string& answer)> done = {});

    // "window.__orlenDo(<action as a script string>)".
    static std::string script(const std::string& action);

private:
    QuickPlayerMenu& quickPlayer_;
    const PageOnScreen& page_;
};

}  // namespace orlen
