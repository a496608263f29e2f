#pragma once
// The three facts the root view hands to every view of the main window, as one
// observable value: the window is full screen (system or in place), television
// mode is on, and a sidebar stands in the layout.
#include "Platform/Published.hpp"

namespace orlen {

class WindowFacts : public Observable {
public:
    // Kept true to the window by WindowFullscreenObserver.
    Published<bool> fullscreen{this, false};
    Published<bool> television{this, false};
    // Set by the root view.
    Published<bool> hasRail{this, false};

    // What the views read: full screen or television mode.
    bool orlenFullscreen() const { return fullscreen.get() || television.get(); }
    bool orlenTelevision() const { return television.get(); }
    bool orlenHasRail() const { return hasRail.get(); }
};

}  // namespace orlen
