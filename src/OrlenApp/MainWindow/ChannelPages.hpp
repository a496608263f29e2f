#pragma once
// What the channel screen asks of the page pool: the channel's live page (the
// pool keeps it; the screen only puts it on screen), reloading the page on
// screen, and whether that page found no protected-video support.
#include <functional>
#include <optional>
#include <string>

#include <sigc++/sigc++.h>

typedef struct _GtkWidget GtkWidget;

namespace orlen {

struct Channel;
class ChannelState;

struct ChannelPages {
    // A page put on screen: its widget (null when no page can be made) and
    // what the screen calls after every change of the navigation state.
    struct Shown {
        GtkWidget* widget = nullptr;
        std::function<void()> update;
    };
    // The channel's pooled page when there is one, else a new one the pool
    // keeps, made ready to show.
    std::function<Shown(const Channel& channel, ChannelState& state)> page;
    // Reloads the page on screen; nothing when there is none.
    std::function<void()> reloadCurrent;
    // Evaluates a script in the page on screen, ignoring its result; nothing
    // when there is none.
    std::function<void(const std::string& script)> evaluateInCurrent;
    // The address of the page on screen, when known.
    std::function<std::optional<std::string>()> currentURL;
    // True when the channel's page reported that protected video cannot play
    // in this engine.
    std::function<bool(const std::string& channelID)> protectedVideoUnavailable;
    // Emitted (with the channel id) when that reading changes.
    sigc::signal<void(const std::string&)> protectedVideoChanged;

    // The application's pages, filled by the page pool.
    static ChannelPages& shared();
};

}  // namespace orlen
