/*
 * Turns each shortcut action into writes on the channel, rail and shell state or into a call to an
 * owner's slot. Stepping works on a ring built afresh at each press: the current place is derived
 * from the state objects, moved by the delta with wrap-around, and written back as home, an opened
 * channel or a selected library. Reload and send-to ask for the current page and end quietly when
 * there is none.
 */
#include "Commands/AppActions.hpp"

#include <webkit/webkit.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Home/HomeGridKeys.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Log.hpp"
#include "Rail/RailState.hpp"

namespace orlen {

AppActions::AppActions(ChannelState& channels, ChannelPresence& presence, RailState& rail, ShellState& shell,
                       Owners owners)
    : channels_(channels), presence_(presence), rail_(rail), shell_(shell), owners_(std::move(owners)) {
    // Filled in here so that sendTo() can copy and call the logger without testing it.
    if (!owners_.log) owners_.log = [](const std::string& line) { Log::line(line); };
}

void AppActions::call(const std::function<void()>& owner, const char* name) {
    if (owner) owner();
    else if (owners_.notBuilt) owners_.notBuilt(name);
}

void AppActions::perform(ShortcutAction action) {
    using A = ShortcutAction;
    switch (action) {
        case A::toggleSidebar:
            rail_.hovering = false;
            rail_.collapsed = !rail_.collapsed.get();
            break;
        case A::pinSidebar: rail_.togglePin(); break;
        case A::channels:
            channels_.showingChannels = true;
            channels_.home();
            break;
        case A::library: channels_.showingChannels = false; break;
        case A::backToChannels:
            channels_.home();
            presence_.refresh();
            break;
        case A::reloadChannel: reloadChannel(); break;
        case A::toggleFullScreen: call(owners_.toggleFullScreen, "full screen"); break;
        case A::previousChannel: step(-1); break;
        case A::nextChannel: step(+1); break;
        case A::focusChannels: focusChannels(); break;
        case A::focusSidebar: focusSidebar(); break;
        case A::addFolder: call(owners_.addFolder, "the shared-folder picker"); break;
        case A::findFamily: call(owners_.findFamily, "the household search"); break;
        case A::jump: call(owners_.jump, "the jump palette"); break;
        case A::bigScreen: call(owners_.bigScreen, "television mode"); break;
        case A::sendTo: sendTo(); break;
        // The channel page's key layer and the Quick Player act on these chords.
        case A::seekBack:
        case A::seekForward:
        case A::playPause:
        case A::fullscreen:
        case A::speedUp:
        case A::speedDown: break;
    }
}

bool AppActions::gridKey(const std::string& key) { return HomeGridKeys::handle(key, channels_, presence_); }

AppActions::Ring AppActions::ring() const {
    Ring r;
    r.channels = presence_.visible();
    for (const auto& p : shell_.model.familyPeers()) r.sources.push_back(p.name);
    for (const auto& p : shell_.model.cloudPeers()) r.sources.push_back(p.name);
    return r;
}

// Index 0 is home, 1 to v are the visible channels and v + 1 onwards the libraries. An active
// channel that is not among the visible ones counts as home.
int AppActions::position(const Ring& r) const {
    const int v = static_cast<int>(r.channels.size());
    if (channels_.showingChannels.get()) {
        const auto& active = channels_.active.get();
        if (!active) return 0;
        for (int i = 0; i < v; ++i)
            if (r.channels[static_cast<size_t>(i)].id == active->id) return i + 1;
        return 0;
    }
    int index = 0;
    if (const auto& peer = shell_.selectedPeer.get())
        for (size_t i = 0; i < r.sources.size(); ++i)
            if (r.sources[i] == *peer) {
                index = static_cast<int>(i);
                break;
            }
    // With three channels and the second library selected this is 3 + 1 + 1 = 5. A missing or
    // unknown selection counts as the first library; if there are no libraries the value equals
    // the ring's size, and the modulo in step() folds it back to home.
    return v + 1 + index;
}

void AppActions::step(int delta) {
    Ring r = ring();
    const int n = r.size();
    if (n <= 1) return;
    const int v = static_cast<int>(r.channels.size());
    // The added n keeps the result from going negative, as % takes the sign of its left side: from
    // home with n = 5, a step of -1 gives (-1 + 5) % 5 = 4, the last entry.
    const int to = ((position(r) + delta) % n + n) % n;
    if (to == 0) {
        channels_.showingChannels = true;
        channels_.home();
        channels_.cursor = std::nullopt;
    } else if (to <= v) {
        // c refers into the local ring, so it stays valid whatever the writes below do to the
        // state's own lists.
        const Channel& c = r.channels[static_cast<size_t>(to - 1)];
        channels_.showingChannels = true;
        channels_.cursor = c.id;
        channels_.open(c);
    } else {
        channels_.showingChannels = false;
        shell_.selectedPeer = r.sources[static_cast<size_t>(to - v - 1)];
    }
    rail_.peek(stepPeekSeconds);
}

void AppActions::focusChannels() {
    channels_.showingChannels = true;
    if (channels_.active.get()) channels_.home();
    // A cursor already set is kept; the first visible channel is taken when there is none, and an
    // empty list leaves the cursor unset.
    if (auto cursor = channels_.cursor.get()) {
        channels_.cursor = cursor;
        return;
    }
    auto visible = presence_.visible();
    channels_.cursor = visible.empty() ? std::nullopt : std::optional(visible.front().id);
}

void AppActions::focusSidebar() {
    channels_.cursor = std::nullopt;
    if (rail_.collapsed.get()) {
        rail_.hovering = false;
        rail_.collapsed = !rail_.collapsed.get();
    }
}

void AppActions::reloadChannel() {
    WebKitWebView* page = owners_.currentPage ? owners_.currentPage() : nullptr;
    if (page) webkit_web_view_reload(page);
}

void AppActions::sendTo() {
    WebKitWebView* page = owners_.currentPage ? owners_.currentPage() : nullptr;
    if (!page) return;
    // The callback holds its own copy of the logger and so does not depend on this object being
    // alive. A script error logs nothing, and an answer without text is logged as nil.
    ChannelWebView::evaluate(page, "window.__orlenSendTo()",
                             [log = owners_.log](const ChannelWebView::ScriptAnswer& answer) {
                                 if (!answer.error.empty()) return;
                                 log("ORLEN_SENDTO " + answer.text.value_or("nil"));
                             });
}

}  // namespace orlen
