#pragma once
// What the main window shows for one reading of its state: which navigation
// content, whether the sidebar stands in the layout (and compact), the edge
// hover strip, the floating sidebar with its inset and linger, and the three
// window facts handed down to every view.
#include "MainWindow/NavStyle.hpp"

namespace orlen {

class RailState;

struct RootInputs {
    NavStyle nav = NavStyle::rail;
    bool fullscreen = false;   // system or in-place full screen
    bool television = false;
    bool showingChannels = true;
    bool hasActive = false;    // a channel is open
    bool railHidden = false;   // RailState::isHidden
    bool railStrip = false;    // RailState::isStrip
    bool railCollapsed = false;
    bool railHovering = false;
};

struct RootLayout {
    // What fills the window under the chrome.
    enum class Surface { channels, library, shelfHome };

    static constexpr double edgeStripWidth = 6;
    static constexpr double floatingInsetFullscreen = 14;
    static constexpr double fullscreenLinger = 0.7;
    static constexpr double railLinger = 0.5;
    static constexpr double dividerOpacity = 0.18;

    bool fullscreenChannel = false;
    // The facts every view below reads.
    bool orlenFullscreen = false;
    bool orlenTelevision = false;
    bool orlenHasRail = false;

    Surface surface = Surface::channels;
    bool channelsIgnoreSafeArea = false;  // the channels surface runs to every edge

    // Style rail.
    bool sidebarInLayout = false;
    bool sidebarCompact = false;
    // Style tabs.
    bool tabsShown = false;
    // Style shelf, library shown: the "Home" button back to the shelf.
    bool shelfHomeButton = false;

    bool hoverStrip = false;
    bool floatingSidebar = false;
    bool floatingRounded = false;
    double floatingInset = 0;
    double floatingLinger = railLinger;

    static RootLayout compute(const RootInputs& in);

    bool operator==(const RootLayout&) const = default;
};

// What the window does when the open channel or the surface changes.
struct RootChange {
    enum class Action { none, notePick, sidebarReset };
    // The open channel's id changed; `nowActive` says a channel is open now.
    static Action activeChanged(bool nowActive, bool showingChannels);
    static Action showingChannelsChanged(bool nowShowing, bool hasActive);

    // Closes the sidebar in mode "autohide" and opens it otherwise, and drops
    // any hover reveal; nothing while the sidebar is in its forced state.
    static void sidebarReset(RailState& rail);
    static void apply(Action action, RailState& rail);
};

}  // namespace orlen
