#pragma once
// The Play menu's relay: a playback command goes to the Quick Player when its
// window takes it, else into the channel page on screen. Main thread.
#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

struct OrlenMenu {
    // "playPause", "rewind", "forward", "backShort", "forwardShort",
    // "speedUp", "speedDown", "speedReset", "fullscreen".
    static const std::vector<std::string>& actions();

    // The Quick Player's menu handling: true when a Quick Player window is
    // key and took the command. Set by the Quick Player; empty until then.
    static std::function<bool(const std::string& action)>& quickPlayer();

    // Relays `action`; logs "ORLEN_MENU <action> -> <answer>" when the page
    // answered (nil without an answer), or "ORLEN_MENU <action>: no channel
    // open". `page` defaults to the channel page on screen; `done` (tests)
    // gets the answer.
    static void tile(const std::string& action);
    static void tile(const std::string& action, WebKitWebView* page,
                     std::function<void(const std::string& answer)> done = {});

    // "window.__orlenDo(<action as a script string>)".
    static std::string script(const std::string& action);
};

}  // namespace orlen
