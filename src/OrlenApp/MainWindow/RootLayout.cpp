/*
 * Turns one snapshot of the window's state into a complete layout, with no side effects, and maps
 * state changes to actions on the rail. The caller compares layouts and applies the actions.
 */
#include "MainWindow/RootLayout.hpp"

#include "Rail/RailState.hpp"

namespace orlen {

RootLayout RootLayout::compute(const RootInputs& in) {
    RootLayout out;
    out.fullscreenChannel = (in.fullscreen || in.television) && in.showingChannels && in.hasActive;
    out.orlenFullscreen = in.fullscreen || in.television;
    out.orlenTelevision = in.television;
    // With a channel open in television mode, fullscreenChannel holds, so this is false although
    // sidebarInLayout below can still be true.
    out.orlenHasRail = in.nav == NavStyle::rail && !in.railHidden && !out.fullscreenChannel;

    switch (in.nav) {
        case NavStyle::rail:
            // Only system or in-place full screen moves the sidebar out; television keeps it.
            out.sidebarInLayout = !(in.fullscreen && in.showingChannels && in.hasActive) && !in.railHidden;
            out.sidebarCompact = out.sidebarInLayout && in.railStrip;
            out.surface = in.showingChannels ? Surface::channels : Surface::library;
            out.channelsIgnoreSafeArea = in.showingChannels && in.fullscreen && in.hasActive;
            break;
        case NavStyle::tabs:
            out.tabsShown = !out.fullscreenChannel;
            out.surface = in.showingChannels ? Surface::channels : Surface::library;
            break;
        case NavStyle::shelf:
            if (!in.showingChannels) {
                out.surface = Surface::library;
                out.shelfHomeButton = true;
            } else {
                // The shelf is home only while no channel is open.
                out.surface = in.hasActive ? Surface::channels : Surface::shelfHome;
            }
            break;
    }

    out.hoverStrip = out.fullscreenChannel || (in.nav == NavStyle::rail && in.railHidden);
    // Hovering over a channel in full screen floats the sidebar with inset 14 and linger 0.7; over
    // a collapsed rail in a plain window it gets 0 and 0.5.
    out.floatingSidebar = in.railHovering && (out.fullscreenChannel || in.railCollapsed);
    out.floatingRounded = out.fullscreenChannel;
    out.floatingInset = out.fullscreenChannel ? floatingInsetFullscreen : 0;
    out.floatingLinger = out.fullscreenChannel ? fullscreenLinger : railLinger;
    return out;
}

RootChange::Action RootChange::activeChanged(bool nowActive, bool showingChannels) {
    // Opening a channel while the library shows, or closing one, resets the sidebar; only an
    // opening in view counts as a pick.
    return nowActive && showingChannels ? Action::notePick : Action::sidebarReset;
}

RootChange::Action RootChange::showingChannelsChanged(bool nowShowing, bool hasActive) {
    return nowShowing && hasActive ? Action::none : Action::sidebarReset;
}

void RootChange::sidebarReset(RailState& rail) {
    // A forced sidebar keeps both its collapsed and its hovering value.
    if (rail.forced()) return;
    rail.collapsed = rail.mode().get() == "autohide";
    rail.hovering = false;
}

void RootChange::apply(Action action, RailState& rail) {
    switch (action) {
        case Action::notePick: rail.notePick(); break;
        case Action::sidebarReset: sidebarReset(rail); break;
        case Action::none: break;
    }
}

}  // namespace orlen
