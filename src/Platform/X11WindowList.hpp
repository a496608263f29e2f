#pragma once
// The X server's client windows, front to back, read through one xcb
// connection of its own: `_NET_CLIENT_LIST_STACKING` (bottom first, so
// reversed), each window's `_NET_WM_PID`, `WM_CLASS`, whether
// `_NET_WM_STATE_ABOVE` is set, and its frame on the root window. Every
// window's requests go out before any reply is read. No server (or no
// window manager list) gives an empty list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class X11WindowList {
public:
    struct Window {
        std::optional<int> pid;     // none without _NET_WM_PID
        std::string instance;       // WM_CLASS, first part
        std::string className;      // WM_CLASS, second part
        bool above = false;         // _NET_WM_STATE_ABOVE
        double x = 0, y = 0, width = 0, height = 0;  // root coordinates
        bool hasFrame = false;
    };

    // `display`: an X display name such as ":99"; empty for $DISPLAY.
    explicit X11WindowList(std::string display);
    ~X11WindowList();
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    // Connects on first use (and again after the server went away).
    std::vector<Window> windows();

private:
    struct Connection;
    std::string display_;
    std::unique_ptr<Connection> c_;
};

}  // namespace orlen
