/*
 * Puts one window at a time into fullscreen on the screen it mostly covers, and later restores the
 * state it had. enter() saves that state, marks the window as held, and arms an unrealize handler
 * and a delayed check; exit() undoes these for the same window. Both post the changed notice with
 * the new active state.
 */
#include "Television/FullscreenInPlace.hpp"

#include <gtk/gtk.h>

#include "Platform/Defaults.hpp"
#include "Shell/WindowMemory.hpp"
#include "Television/WindowPlacement.hpp"

namespace orlen {

FullscreenInPlace::FullscreenInPlace(Options options) : o_(std::move(options)) {}

FullscreenInPlace::~FullscreenInPlace() {
    if (destroyHandler_ && window_) g_signal_handler_disconnect(window_, destroyHandler_);
}

void FullscreenInPlace::line(const std::string& text) const {
    if (o_.log) o_.log(text);
}

// On by default: a missing or non-boolean value counts as enabled, and only a stored false turns
// it off.
bool FullscreenInPlace::enabled() const {
    auto v = o_.defaults.value(enabledKey);
    return !(v && v->is_boolean() && !v->get<bool>());
}

DisplayRoster::Entry FullscreenInPlace::screenOf(GtkWindow* window, bool& found) const {
    // The screen that holds most of the window, else the first one.
    auto entries = o_.screens ? o_.screens() : std::vector<DisplayRoster::Entry>{};
    found = !entries.empty();
    if (entries.empty()) return {};
    const ScreenRect frame = WindowPlacement::frame(window);
    const DisplayRoster::Entry* best = &entries.front();
    long bestArea = -1;
    for (auto& e : entries) {
        const int x0 = std::max(frame.x, e.frame.x), y0 = std::max(frame.y, e.frame.y);
        const int x1 = std::min(frame.x + frame.width, e.frame.x + e.frame.width);
        const int y1 = std::min(frame.y + frame.height, e.frame.y + e.frame.height);
        // A window at x 1800, 400 wide, over screens meeting at x 1920 overlaps them by 120 and
        // 280 pixels, so the second wins. Without overlap the area is 0, and ties keep the earlier
        // entry.
        const long area = (x1 > x0 && y1 > y0) ? long(x1 - x0) * (y1 - y0) : 0;
        if (area > bestArea) {
            bestArea = area;
            best = &e;
        }
    }
    return *best;
}

void FullscreenInPlace::enter(GtkWindow* window) {
    if (active_ || !window) return;
    bool found = false;
    auto screen = screenOf(window, found);
    if (!found) return;
    // Must be read before fullscreenOn changes the window, or exit() would restore the wrong
    // state.
    saved_ = Saved{static_cast<bool>(gtk_window_is_fullscreen(window)), static_cast<bool>(gtk_window_get_decorated(window))};
    g_object_set_data(G_OBJECT(window), WindowMemory::heldKey, window);
    WindowPlacement::fullscreenOn(window, screen);
    active_ = true;
    window_ = window;
    // A window that goes away by itself ends the mode here without a notice. Zeroing the handler
    // id keeps the destructor from disconnecting on a window that is gone.
    destroyHandler_ = g_signal_connect(window, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                                           auto* self = static_cast<FullscreenInPlace*>(d);
                                           self->active_ = false;
                                           self->window_ = nullptr;
                                           self->destroyHandler_ = 0;
                                           self->saved_.reset();
                                           self->check_.cancel();
                                       }),
                                       this);
    // Asks once more if the window is still not fullscreen after 0.3 s; exit() and the unrealize
    // handler cancel this.
    check_ = MainQueue::after(0.3, [this, window, screen] {
        if (active_ && window_ == window && !gtk_window_is_fullscreen(window)) WindowPlacement::fullscreenOn(window, screen);
    });
    o_.center.post(changed, {{"active", true}});
    line("ORLEN_FULLSCREEN in place: on, frame " + WindowPlacement::frame(window).text() + " screen " +
         screen.frame.text());
}

void FullscreenInPlace::exit(GtkWindow* window, bool keepPage) {
    if (!active_ || !window || window != window_) return;
    // Runs while the mode still counts as active; keepPage skips it.
    if (!keepPage && o_.pageExit) o_.pageExit();
    active_ = false;
    check_.cancel();
    if (destroyHandler_) g_signal_handler_disconnect(window, destroyHandler_);
    destroyHandler_ = 0;
    window_ = nullptr;
    // A window that was already fullscreen before enter() stays so.
    if (saved_ && !saved_->fullscreen) {
        WindowPlacement::setFullscreenScreen(window, std::nullopt);
        gtk_window_unfullscreen(window);
    }
    if (saved_) gtk_window_set_decorated(window, saved_->decorated);
    saved_.reset();
    g_object_set_data(G_OBJECT(window), WindowMemory::heldKey, nullptr);
    o_.center.post(changed, {{"active", false}});
    line("ORLEN_FULLSCREEN in place: off, frame " + WindowPlacement::frame(window).text());
}

}  // namespace orlen
