#pragma once
// How the remote presses and hovers a point of a channel page. GTK lets no
// application build input events for its own widgets, so a click goes for real
// through the desktop's pointer (`PointerSink`) at the element's screen point
// whenever the window's place on the screen is known: on X11 always, else in
// full screen on a known monitor. Where it is not known (Wayland, windowed)
// the page gets the pointer and mouse events from a script instead; those are
// untrusted, and some players ignore them. Main loop only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RemoteHost/PointerControl.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/MainTask.hpp"
#include "Platform/PointerSink.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace orlen {

class PagePointer {
public:
    // A screen point in logical points, and the surface scale that makes
    // device pixels of it.
    struct ScreenPoint {
        double x = 0, y = 0;
        int scale = 1;
    };
    // The window's top-left corner on the screen in device pixels, and the
    // surface scale; none when it cannot be known.
    struct Origin {
        long x = 0, y = 0;
        int scale = 1;
    };

    struct Environment {
        // The desktop pointer; null when none can be had.
        std::function<PointerSink*()> sink;
        // The monitors in logical points (a hover is kept on one).
        std::function<std::vector<PointerControl::Rect>()> monitors;
        // Where the window holding `widget` sits; `systemOrigin` by default.
        std::function<std::optional<Origin>(GtkWidget* widget)> origin;
        // Whether a mouse button is held now.
        std::function<bool(GtkWidget* widget)> buttonHeld;
        // The control log.
        std::function<void(const std::string&)> log;
    };
    // The X11 position of the window (XTranslateCoordinates), else the
    // monitor of a full-screen window, else none.
    static std::optional<Origin> systemOrigin(GtkWidget* widget);
    // The pointer's modifier mask holds a button.
    static bool systemButtonHeld(GtkWidget* widget);
    // The real environment on the widget's display: an XTEST pointer of its own
    // on X11 (none elsewhere), the display's monitors.
    static Environment system(std::function<void(const std::string&)> log);

    explicit PagePointer(Environment env);
    // A click's button still down comes up with its pointer.
    virtual ~PagePointer();

    // The page point (x, y) of `web` on the screen: times the zoom level, into
    // the toplevel, through the surface transform, plus the window's origin.
    std::optional<ScreenPoint> screenPoint(WebKitWebView* web, double x, double y);

    // The desktop pointer alone, for a caller that must press for real or
    // not at all (no script fallback); null where there is none.
    PointerSink* desktopPointer() { return env_.sink ? env_.sink() : nullptr; }

    // A left click at the page point. Answers whether it was made.
    virtual MainTask<bool> click(WebKitWebView* web, double x, double y);
    // The pointer brought over the page point; false when it did not move
    // (no window, a button held, no pointer).
    virtual MainTask<bool> hover(WebKitWebView* web, double x, double y);

private:
    MainTask<bool> untrusted(WebKitWebView* web, const char* script, double x, double y);
    // The button of the last click comes up now if it is still down: a pointer
    // moved with it held would drag what it pressed.
    void releaseHeld();
    Environment env_;
    MainQueue::Timer release_;
};

}  // namespace orlen
