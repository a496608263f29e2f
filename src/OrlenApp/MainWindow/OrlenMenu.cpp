/*
 * Sends a menu command to the quick player first and, if it declines, runs it as a script call in
 * the open channel page. The outcome is logged and passed to the callback if there is one.
 */
#include "MainWindow/OrlenMenu.hpp"

#include "Channels/ChannelWebView.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/Log.hpp"

namespace orlen {

const std::vector<std::string>& OrlenMenu::actions() {
    static const std::vector<std::string> list = {"playPause",  "rewind",    "forward",    "backShort", "forwardShort",
                                                  "speedUp",    "speedDown", "speedReset", "fullscreen"};
    return list;
}

std::string OrlenMenu::script(const std::string& action) {
    // Quoted, so no command text can end the call and run script of its own.
    return "window.__orlenDo(" + ChannelWebView::jsString(action) + ")";
}

void OrlenMenu::tile(const std::string& action) {
    // Returning here keeps a command the player took from also acting on the page.
    if (quickPlayer_.take(action)) return;
    tile(action, page_.page());
}

void OrlenMenu::tile(const std::string& action, WebKitWebView* page, std::function<void(const std::string&)> done) {
    if (!page) {
        Log::line("ORLEN_MENU " + action + ": no channel open");
        // An empty answer means there was no page; a script that gave no text answers "nil"
        // instead.
        if (done) done("");
        return;
    }
    // The action and callback are captured by value, so the answer handler does not depend on this
    // call's arguments.
    ChannelWebView::evaluate(page, script(action), [action, done = std::move(done)](const ChannelWebView::ScriptAnswer& a) {
        std::string answer = a.text.value_or("nil");
        Log::line("ORLEN_MENU " + action + " -> " + answer);
        if (done) done(answer);
    });
}

}  // namespace orlen
