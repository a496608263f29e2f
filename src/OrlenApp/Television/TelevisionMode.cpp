#include "Television/TelevisionMode.hpp"

#include <algorithm>
#include <utility>

#include <gtk/gtk.h>

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "Platform/Defaults.hpp"
#include "Shell/WindowMemory.hpp"
#include "Television/TelevisionAudio.hpp"
#include "Television/WindowPlacement.hpp"

namespace orlen {

namespace {
// Our own placement takes the window manager a moment; frame news before then
// is the placement itself, not someone moving the window.
constexpr double placementSettles = 0.3;

std::vector<std::string> signature(const std::vector<DisplayRoster::Entry>& entries) {
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(e.connector + "|" + e.name + "|" + e.frame.text());
    return out;
}

}  // namespace

TelevisionMode::TelevisionMode(std::shared_ptr<Timeline> timeline, Options options)
    : timeline_(std::move(timeline)), o_(std::move(options)) {}

TelevisionMode::~TelevisionMode() {
    // The frame a restore gave back is the mode's to hold: it goes with it.
    if (settling_) settling_();
    if (stopWatch_) stopWatch_();
    if (destroyHandler_ && window_) g_signal_handler_disconnect(window_, destroyHandler_);
    if (waitHandler_ && waiting_) g_signal_handler_disconnect(waiting_, waitHandler_);
}

void TelevisionMode::line(const std::string& text) const {
    if (o_.log) o_.log(text);
}

std::vector<TelevisionScreenChoice::Display> TelevisionMode::displays() const {
    return DisplayRoster::displays(o_.screens());
}

void TelevisionMode::toggle() {
    if (active_) exit(nullptr, "asked");
    else enter(nullptr);
}

std::optional<std::string> TelevisionMode::enter(GtkWindow* window) {
    if (active_) return displayName_;
    GtkWindow* w = window ? window : (o_.mainWindow ? o_.mainWindow() : nullptr);
    if (!w) {
        line("ORLEN_TV: no window");
        return std::nullopt;
    }
    auto entries = o_.screens();
    auto pick = TelevisionScreenChoice::choose(DisplayRoster::displays(entries),
                                               ChannelKeysSettings::tvDisplayName.stored(o_.defaults));
    const DisplayRoster::Entry* screen = pick ? DisplayRoster::find(entries, pick->id, pick->name) : nullptr;
    if (!screen) {
        line("ORLEN_TV: no television attached (" + std::to_string(entries.size()) + " displays, none external)");
        return std::nullopt;
    }
    if (waiting_ == w) return screen->name;  // already leaving full screen for this
    if (gtk_window_is_fullscreen(w)) {
        // The window manager's full screen is left first; the move follows
        // once the window says it has left.
        line("ORLEN_TV: leaving full screen before moving to " + screen->name);
        waiting_ = w;
        waitHandler_ = g_signal_connect(w, "notify::fullscreened", G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer d) {
                                            auto* self = static_cast<TelevisionMode*>(d);
                                            auto* win = GTK_WINDOW(o);
                                            if (gtk_window_is_fullscreen(win)) return;
                                            g_signal_handler_disconnect(win, self->waitHandler_);
                                            self->waitHandler_ = 0;
                                            self->waiting_ = nullptr;
                                            auto entries = self->o_.screens();
                                            auto pick = TelevisionScreenChoice::choose(
                                                DisplayRoster::displays(entries),
                                                ChannelKeysSettings::tvDisplayName.stored(self->o_.defaults));
                                            const auto* s = pick ? DisplayRoster::find(entries, pick->id, pick->name) : nullptr;
                                            if (s && !self->active_) self->place(win, *s, true);
                                        }),
                                        this);
        gtk_window_unfullscreen(w);
        return screen->name;
    }
    return place(w, *screen, false);
}

std::optional<std::string> TelevisionMode::place(GtkWindow* w, const DisplayRoster::Entry& screen, bool wasFullscreen) {
    Saved s;
    s.decorated = gtk_window_get_decorated(w);
    gtk_window_get_default_size(w, &s.width, &s.height);
    s.maximized = gtk_window_is_maximized(w);
    s.fullscreen = wasFullscreen;
    if (WindowPlacement::x11()) {
        s.frame = WindowPlacement::position(w);
        s.sticky = WindowPlacement::sticky(w);
    }
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w))) {
        GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
        for (const auto& e : o_.screens())
            if (monitor && e.monitor == monitor) s.screen = std::pair{e.id, e.name};
    }
    saved_ = s;
    // The window is the mode's again: a restore still settling lets it go.
    if (settling_) std::exchange(settling_, nullptr)();
    // Nothing the window does on the television is remembered.
    g_object_set_data(G_OBJECT(w), WindowMemory::heldKey, w);

    if (!quitToken_ && !o_.willTerminate.empty())
        quitToken_ = o_.center.observe(o_.willTerminate, [this](const Notification&) {
            if (active_) exit(nullptr, quitReason);
        });

    gtk_window_set_decorated(w, FALSE);
    if (s.maximized) gtk_window_unmaximize(w);
    if (WindowPlacement::x11()) WindowPlacement::setSticky(w, true);
    WindowPlacement::fullscreenOn(w, screen);
    placedAt_ = timeline_->monotonic();

    const std::string name = screen.name;
    confirmTimer_ = timeline_->after(0.3, [this, name] { confirm(name); });

    active_ = true;
    displayName_ = name;
    screenId_ = screen.id;
    window_ = w;
    ChannelKeysSettings::tvDisplayName.write(o_.defaults, name);

    lastRoster_ = signature(o_.screens());
    stopWatch_ = WindowPlacement::watch(w, [this] { screensChanged(); }, [this] { scheduleSnap(); });
    // A closed window is unrealized at once (its last reference, and with it
    // "destroy", may come later).
    destroyHandler_ = g_signal_connect(w, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                                           auto* self = static_cast<TelevisionMode*>(d);
                                           self->windowGone_ = true;
                                           self->exit(nullptr, "the window closed");
                                       }),
                                       this);

    if (o_.audio) o_.audio->follow(name);
    o_.center.post(changed, {{"active", true}});
    line("ORLEN_TV: on, display " + name + " frame " + screen.frame.text());
    return name;
}

bool TelevisionMode::onScreen(const DisplayRoster::Entry& screen) const {
    if (!window_ || !gtk_window_is_fullscreen(window_)) return false;
    if (!WindowPlacement::x11()) return true;
    return WindowPlacement::frame(window_) == screen.frame;
}

bool TelevisionMode::holding() const {
    if (!active_ || !displayName_ || !window_) return false;
    auto entries = o_.screens();
    const auto* screen = DisplayRoster::find(entries, screenId_, *displayName_);
    return screen && onScreen(*screen);
}

void TelevisionMode::confirm(const std::string& name) {
    if (!active_ || displayName_ != name) return;
    auto entries = o_.screens();
    const auto* screen = DisplayRoster::find(entries, screenId_, name);
    if (!screen || onScreen(*screen)) return;
    WindowPlacement::fullscreenOn(window_, *screen);
    placedAt_ = timeline_->monotonic();
    confirmTimer_ = timeline_->after(0.3, [this, name, wanted = screen->frame] {
        if (!active_ || displayName_ != name || !window_) return;
        auto entries = o_.screens();
        const auto* screen = DisplayRoster::find(entries, screenId_, name);
        if (screen && !onScreen(*screen))
            line("ORLEN_TV: frame did not take, wanted " + wanted.text() + " got " +
                 WindowPlacement::frame(window_).text());
    });
}

void TelevisionMode::screensChanged() {
    auto entries = o_.screens();
    auto now = signature(entries);
    if (now == lastRoster_) return;
    lastRoster_ = now;
    screensChangedAt_ = timeline_->monotonic();
    if (!active_ || !displayName_) return;
    if (TelevisionScreenChoice::shouldLeave(*displayName_, DisplayRoster::displays(entries)))
        exit(nullptr, "the television went away");
    else
        scheduleSnap();
}

void TelevisionMode::scheduleSnap() {
    if (!active_ || snapPending_) return;
    snapPending_ = true;
    const double now = timeline_->monotonic();
    const double delay =
        std::max({1.0 - (now - screensChangedAt_), placementSettles - (now - placedAt_), 0.05});
    snapTimer_ = timeline_->after(delay, [this] { snapCheck(); });
}

void TelevisionMode::snapCheck() {
    snapPending_ = false;
    if (!active_ || !displayName_ || !window_) return;
    auto entries = o_.screens();
    const auto* screen = DisplayRoster::find(entries, screenId_, *displayName_);
    if (!screen || onScreen(*screen)) return;
    const double now = timeline_->monotonic();
    if (now - screensChangedAt_ < 1.0 || now - placedAt_ < placementSettles) {
        scheduleSnap();
        return;
    }
    std::erase_if(recentSnaps_, [now](double t) { return now - t >= 3.0; });
    recentSnaps_.push_back(now);
    if (recentSnaps_.size() > 4) {
        line("ORLEN_TV: the window keeps being resized on " + *displayName_ +
             "; snap-back paused to avoid a layout loop");
        return;
    }
    line("ORLEN_TV: frame moved to " + WindowPlacement::frame(window_).text() + " while on " + *displayName_ +
         "; putting it back");
    WindowPlacement::fullscreenOn(window_, *screen);
    placedAt_ = now;
}

void TelevisionMode::exit(GtkWindow*, const std::string& reason) {
    // Only the window that entered is ever restored: the mode holds that one.
    if (!active_) return;
    active_ = false;
    ChannelKeysSettings::tvOnAtQuit.write(o_.defaults, reason.find("quitting") != std::string::npos);
    const std::string name = displayName_.value_or("?");
    displayName_.reset();
    snapPending_ = false;
    snapTimer_.cancel();
    confirmTimer_.cancel();
    recentSnaps_.clear();
    if (stopWatch_) {
        stopWatch_();
        stopWatch_ = nullptr;
    }
    GtkWindow* w = window_;
    if (destroyHandler_ && w) g_signal_handler_disconnect(w, destroyHandler_);
    destroyHandler_ = 0;
    window_ = nullptr;
    if (w && !windowGone_ && saved_) restore(w);
    windowGone_ = false;
    saved_.reset();
    if (o_.audio) o_.audio->giveBack();
    o_.center.post(changed, {{"active", false}});
    line("ORLEN_TV: off (" + reason + "), was on " + name);
}

void TelevisionMode::restore(GtkWindow* w) {
    const Saved s = *saved_;
    gtk_window_set_decorated(w, s.decorated);
    if (WindowPlacement::x11()) WindowPlacement::setSticky(w, s.sticky);
    g_object_ref(w);
    // Where a client cannot place its window (Wayland), the compositor brings
    // it out of full screen on the screen it fills: it goes back full screen
    // on its own screen first.
    GdkMonitor* home = nullptr;
    if (!WindowPlacement::x11() && s.screen) {
        const auto entries = o_.screens();
        if (const auto* e = DisplayRoster::find(entries, s.screen->first, s.screen->second)) home = e->monitor;
    }
    // The mode may be gone by the time the window is back on its screen: the
    // step after that holds the time line itself.
    WindowPlacement::afterFullscreenOn(w, home, [this, alive = std::weak_ptr<bool>(alive_), w, s, timeline = timeline_] {
        WindowPlacement::afterLeavingFullscreen(w, *timeline, [this, alive, w, s] {
            if (!alive.expired()) return finishRestore(w, s, alive);
            // The mode has gone: the window is no longer held.
            g_object_set_data(G_OBJECT(w), WindowMemory::heldKey, nullptr);
            g_object_unref(w);
        });
    });
}

void TelevisionMode::finishRestore(GtkWindow* w, const Saved& s, const std::weak_ptr<bool>& alive) {
    // Window memory may remember again once the restore has settled, or
    // at once when no mode holds the window any more.
    auto release = [this, alive, w] {
        if (alive.expired() || window_ != w) g_object_set_data(G_OBJECT(w), WindowMemory::heldKey, nullptr);
        g_object_unref(w);
    };
    // The frame is not the mode's to give back once the mode has gone, or
    // has taken the window again meanwhile.
    if (alive.expired() || (active_ && window_ == w)) {
        release();
        return;
    }
    // The frame: where it was when that still meets a screen, else a
    // window of reasonable size in the middle of the main screen.
    auto entries = o_.screens();
    std::optional<ScreenRect> frame;
    if (s.frame)
        for (auto& e : entries)
            if (e.frame.intersects(*s.frame)) {
                frame = s.frame;
                break;
            }
    if (!frame && s.frame && !entries.empty()) {
        const auto& main = entries.front().frame;
        const int width = std::min(main.width - 80, 1280), height = std::min(main.height - 120, 800);
        frame = ScreenRect{main.x + (main.width - width) / 2, main.y + (main.height - height) / 2, width, height};
    }
    // Held there while the window manager puts its borders back: it may
    // say the window left full screen before it says what they are.
    std::function<void()> unhold = [] {};
    if (frame) {
        gtk_window_set_default_size(w, frame->width, frame->height);
        if (s.maximized || s.fullscreen) WindowPlacement::moveResize(w, *frame);
        else unhold = settling_ = WindowPlacement::moveResizeHeld(w, *frame);
    } else if (s.width > 0 && s.height > 0) {
        gtk_window_set_default_size(w, s.width, s.height);
    }
    if (s.maximized) gtk_window_maximize(w);
    if (s.fullscreen) {
        // Full screen again where it was, not on the television it is leaving.
        const auto* home = s.screen ? DisplayRoster::find(entries, s.screen->first, s.screen->second) : nullptr;
        if (home && home->monitor) gtk_window_fullscreen_on_monitor(w, home->monitor);
        else gtk_window_fullscreen(w);
        if (home && WindowPlacement::x11()) WindowPlacement::setFullscreenScreen(w, home->frame);
    }
    timeline_->after(1.0, [release, unhold] {
        unhold();
        release();
    });
}

}  // namespace orlen
