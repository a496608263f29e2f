#pragma once
// What television mode and in-place full screen do to a toolkit window: its
// frame on the desktop, moving it, full screen on one screen, sticky on every
// workspace. X11 gives positions and the sticky state; elsewhere only sizes
// and the toolkit's own full screen are available. Main thread.
#include <functional>
#include <optional>

#include <sigc++/connection.h>

#include "Platform/Timeline.hpp"
#include "Shell/DisplayRoster.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GdkMonitor GdkMonitor;

namespace orlen {

struct WindowPlacement {
    static bool x11();
    // The window's place on the desktop (X11), else its size at 0, 0.
    static ScreenRect frame(GtkWindow* window);
    static std::optional<ScreenRect> position(GtkWindow* window);  // X11 only
    static void move(GtkWindow* window, int x, int y);              // X11 only
    static void moveResize(GtkWindow* window, const ScreenRect& frame);  // X11 only
    // As moveResize, and held there until the result is called: each time
    // the window manager's borders around the window change, the move is made
    // again with the new ones. A window manager putting the title bar back
    // after full screen may say the window has left full screen before it
    // publishes its new borders, and a move reckoned with the old ones leaves
    // the window a border and a title bar off. Nothing is moved while the
    // window is full screen or maximized. The result may be called more than
    // once. X11 only.
    static std::function<void()> moveResizeHeld(GtkWindow* window, const ScreenRect& frame);
    // Above the other windows, without taking the focus (X11 only).
    static void raise(GtkWindow* window);
    // Full screen on `screen`: its toolkit monitor when it has one. On X11
    // the window goes to the screen first and the window manager is told
    // which screen to fill (some fill the screen the window is on when the
    // request comes, whichever monitor it names, and the move may not have
    // been made yet).
    static void fullscreenOn(GtkWindow* window, const DisplayRoster::Entry& screen);
    // The screen at this frame is the one the window manager fills when the
    // window goes full screen (_NET_WM_FULLSCREEN_MONITORS); none: the
    // screen the window is on, as without. No frame of a screen: nothing
    // is asked. X11 only.
    static void setFullscreenScreen(GtkWindow* window, const std::optional<ScreenRect>& screen);
    // Takes the window out of full screen and runs `then` once it says it
    // has left (at most leavingFullscreenCeiling seconds later on
    // `timeline`); at once when it is not full screen. The screen named by
    // setFullscreenScreen is forgotten.
    static void afterLeavingFullscreen(GtkWindow* window, Timeline& timeline, std::function<void()> then);
    // How long the window manager's answer is waited for: a manager on a
    // loaded machine may take more than a second, and a move made before its
    // answer is undone by its own restore of the frame the window had before
    // full screen. Only a manager that never answers meets the ceiling.
    static constexpr double leavingFullscreenCeiling = 5.0;
    // Full screen on `monitor`, then `then` once the toolkit says the window
    // is on it (at most 1 s later); at once when `monitor` is none or the
    // window is there and full screen already.
    static void afterFullscreenOn(GtkWindow* window, GdkMonitor* monitor, std::function<void()> then);
    static bool sticky(GtkWindow* window);
    static void setSticky(GtkWindow* window, bool on);

    // Calls `screens` when the attached screens may have changed and
    // `configured` when the window was moved, resized or changed state by
    // someone else. Disconnect the result to stop.
    static std::function<void()> watch(GtkWindow* window, std::function<void()> screens,
                                       std::function<void()> configured);
};

}  // namespace orlen
