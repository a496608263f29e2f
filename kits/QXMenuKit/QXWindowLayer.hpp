#pragma once
// An overlay of one's own over a window's content: made the first time it is
// asked for (the window's child moves under it) and kept with the window,
// found again by its name. Main thread only.
namespace Gtk {
class Overlay;
class Window;
}  // namespace Gtk

namespace qx {

struct QXWindowLayer {
    // The layer called `key` over `window`; `made` (when given) tells
    // whether this call made it.
    static Gtk::Overlay& of(Gtk::Window& window, const char* key, bool* made = nullptr);
};

}  // namespace qx
