// The player's window: where it opens, its fit to the film and to the
// screen it stands on, and what it asks of the window manager meanwhile.
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"

#include <algorithm>
#include <cmath>

#include <gdk/gdk.h>
#include <gdkmm/surface.h>
#include <glib.h>

#include "OrlenApp/QuickPlayer/QuickPlacement.hpp"
#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"
#include "Platform/AppActivation.hpp"

namespace orlen {

// Showing and fitting.

QuickFrame QuickPlayerController::workArea() const {
    auto monitors = QuickX11Window::monitors();
    double cx = frame_.x + frame_.width / 2, cy = frame_.y + frame_.height / 2;
    for (const auto& m : monitors) {
        const auto& g = m.geometry;
        if (cx >= g.x && cy >= g.y && cx < g.x + g.width && cy < g.y + g.height) return m.workArea;
    }
    if (auto index = QuickPlacement::monitorFor(monitors, std::nullopt)) return monitors[*index].workArea;
    // No X11 work area (Wayland): the first monitor's geometry.
    auto list = gdk_display_get_monitors(gdk_display_get_default());
    if (auto* monitor = GDK_MONITOR(g_list_model_get_item(list, 0))) {
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        g_object_unref(monitor);
        return {double(r.x), double(r.y), double(r.width), double(r.height)};
    }
    return {0, 0, 1920, 1080};
}

void QuickPlayerController::fitToVideo(std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1) return;
    QuickWindowFit::Input input;
    input.width = width;
    input.height = height;
    input.workArea = workArea();
    input.frame = frame_;
    // The window's own size tells a user's resize only once it has been laid
    // out on screen at the last fitted size and no resize of ours is on its
    // way; before that it may still be its first default or a size it passes
    // through (a loaded machine can lay it out at several before ours).
    // A pixel or two off the fit is the window manager's rounding (its aspect
    // rule), not a resize.
    if (laidOut_ && reachedFit_ && !resizePending_ && window_->get_width() > 0 &&
        (std::abs(window_->get_width() - frame_.width) > 2 || std::abs(window_->get_height() - frame_.height) > 2)) {
        input.frame.width = window_->get_width();
        input.frame.height = window_->get_height();
    }
    input.fullscreen = model_->fullscreen.get();
    auto result = QuickWindowFit::fit(fit_, input);
    if (result.resizeAspect) aspect_ = result.resizeAspect;
    if (result.frame) {
        frame_ = *result.frame;
        reachedFit_ = false;
    }
    applySize(result.frame.has_value());
    if (shown_ && !headless_) QuickX11Window::moveTo(*window_, frame_.x, frame_.y);
}

void QuickPlayerController::show() {
    showFallback_.cancel();
    if (shown_ || closing_) return;
    overlay_->setModel(model_);
    shown_ = true;
    if (claimsNowPlaying() && services_.nowPlaying) services_.nowPlaying(*this, true);
    if (headless_) {
        frame_.x = -20000;
        frame_.y = -20000;
        if (undrawn_) {
            // Never mapped: the surface's hidden draws keep it playing.
            if (session_) session_->setVisible(false);
        } else {
            AppActivation::activate(G_OBJECT(window_->gobj()));
        }
    } else {
        AppActivation::activate(G_OBJECT(window_->gobj()));
    }
    if (session_) session_->requestRedraw();
    video_->grab_focus();
    mark("window shown " + std::to_string(std::lround(frame_.width)) + "x" + std::to_string(std::lround(frame_.height)));
    showControls();
    hide(2.5);
}

void QuickPlayerController::mapped() {
    if (closing_) return;
    // GTK 4 places nothing itself: the window manager gets the planned
    // position once the window is mapped (X11 only).
    // Once laid out, the window knows its border.
    if (auto surface = window_->get_surface()) {
        auto once = std::make_shared<sigc::connection>();
        *once = surface->signal_layout().connect([weak = weak_from_this(), once](int, int) {
            once->disconnect();
            auto c = weak.lock();
            if (!c || c->closing_) return;
            c->laidOut_ = true;
            c->applySize();
            // A fit made while the window was being shown reaches it once the
            // window has its first size (the next turn of the main loop).
            MainQueue::post(c->weakly([](QuickPlayerController& p) { p.applySize(true); }));
            // The window manager may raise a window it has just taken in.
            if (c->headless_) QuickX11Window::lower(*c->window_);
        });
    }
    // Every new size of the surface answers a resize of ours, if one is on
    // its way.
    if (auto surface = window_->get_surface())
        surface->signal_layout().connect([weak = weak_from_this()](int width, int height) {
            auto c = weak.lock();
            if (!c) return;
            // The window takes the surface's new size on this turn of the loop.
            if (!c->reachedFit_) MainQueue::post(c->weakly([](QuickPlayerController& p) { p.noteWindowSize(); }));
            if (!c->resizePending_) return;
            // GTK may lay the window out once more at a size of its own just
            // after it was shown: the resize is asked again, a few times.
            bool answered = std::abs(width - c->resizeTarget_.first) <= 2 && std::abs(height - c->resizeTarget_.second) <= 2;
            if (answered || ++c->resizeTries_ > 3 || c->closing_) {
                c->resizePending_ = false;
                return;
            }
            QuickX11Window::resizeTo(*c->window_, c->resizeTarget_.first, c->resizeTarget_.second);
        });
    QuickX11Window::moveTo(*window_, frame_.x, frame_.y);
    // A verification run's window stays off screen and behind the others.
    if (headless_) QuickX11Window::lower(*window_);
    if (model_->floating.get()) QuickX11Window::setAbove(*window_, true);
}

void QuickPlayerController::noteWindowSize() {
    if (closing_ || reachedFit_) return;
    reachedFit_ = std::abs(window_->get_width() - std::lround(frame_.width)) <= 2 &&
                  std::abs(window_->get_height() - std::lround(frame_.height)) <= 2;
}

void QuickPlayerController::applySize(bool refitted) {
    // The default size counts the window's drawn border (client-side
    // decorations) while the fitted size is the picture's: once the window
    // has a surface, the border is added.
    int dx = 0, dy = 0;
    if (auto surface = window_->get_surface(); surface && window_->get_mapped() && window_->get_width() > 0) {
        dx = std::max(0, surface->get_width() - window_->get_width());
        dy = std::max(0, surface->get_height() - window_->get_height());
    }
    window_->set_default_size(static_cast<int>(frame_.width) + dx, static_cast<int>(frame_.height) + dy);
    // A shown window keeps its size whatever its default: a new fit while
    // it is on screen (the picture changed shape) resizes the surface itself.
    if (refitted && window_->get_mapped() && window_->get_width() > 0 &&
        (window_->get_width() != static_cast<int>(frame_.width) || window_->get_height() != static_cast<int>(frame_.height)))
    {
        resizeTarget_ = {static_cast<int>(frame_.width) + dx, static_cast<int>(frame_.height) + dy};
        resizeTries_ = 0;
        resizePending_ = QuickX11Window::resizeTo(*window_, resizeTarget_.first, resizeTarget_.second);
    }
    // The window manager keeps the aspect of the whole surface, border
    // included: the picture's aspect at the fitted height, plus the border.
    if (aspect_ && aspect_->height > 0) {
        double height = frame_.height;
        QuickX11Window::keepAspect(
            *window_, QuickSize{std::round(aspect_->width / aspect_->height * height) + dx, height + dy});
    }
}

}  // namespace orlen
