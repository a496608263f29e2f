#pragma once
// What the channel screen asks of the page pool: the channel's live page (the
// pool keeps it; the screen only puts it on screen), reloading the page on
// screen, whether that page found no protected-video support, and why a
// channel's page did not load, with trying it again.
#include <functional>
#include <optional>
#include <string>

#include <sigc++/sigc++.h>

#include "Channels/PageFailure.hpp"

typedef struct _GtkWidget GtkWidget;

namespace orlen {

struct Channel;
class ChannelState;
class PageStandIn;

class ChannelPages {
public:
    virtual ~ChannelPages() = default;

    // A page put on screen: its widget (null when no page can be made) and
    // what the screen calls after every change of the navigation state.
    struct Shown {
        GtkWidget* widget = nullptr;
        std::function<void()> update;
    };
    // The channel's pooled page when there is one, else a new one the pool
    // keeps, made ready to show.
    virtual Shown page(const Channel& channel, ChannelState& state) = 0;
    // Reloads the page on screen; nothing when there is none.
    virtual void reloadCurrent() = 0;
    // Evaluates a script in the page on screen, ignoring its result; nothing
    // when there is none.
    virtual void evaluateInCurrent(const std::string& script) = 0;
    // The address of the page on screen, when known.
    virtual std::optional<std::string> currentURL() = 0;
    // True when the channel's page reported that protected video cannot play
    // in this engine.
    virtual bool protectedVideoUnavailable(const std::string& channelID) = 0;

    // Emitted (with the channel id) when that reading changes.
    sigc::signal<void(const std::string&)> protectedVideoChanged;

    // Why the channel's page did not load, while its last load failed.
    virtual std::optional<PageFailure> failure(const std::string&) { return std::nullopt; }
    // Loads the channel's failed page again.
    virtual void retry(const std::string&) {}
    // A card covers the page on screen (the remote's D-pad goes to it), and
    // takes itself away again.
    virtual void cover(PageStandIn*) {}
    virtual void uncover(PageStandIn*) {}
    // Emitted (with the channel id) each time its page fails again or loads.
    sigc::signal<void(const std::string&)> failureChanged;
};

}  // namespace orlen
