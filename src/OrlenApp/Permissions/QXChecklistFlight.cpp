#include "OrlenApp/Permissions/QXChecklistFlight.hpp"

#include <gtk/gtk.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

#include <algorithm>
#include <cmath>

#include "OrlenApp/Permissions/QXDragCompanion.hpp"
#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"
#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "Platform/MainQueue.hpp"

namespace qx {

namespace {

constexpr double x1 = 0.2, y1 = 0.8, x2 = 0.2, y2 = 1.0;

double bezier(double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace

double QXChecklistFlight::ease(double p) {
    if (p <= 0) return 0;
    if (p >= 1) return 1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(mid, x1, x2) < p ? lo : hi) = mid;
    }
    return bezier((lo + hi) / 2, y1, y2);
}

QXRect QXChecklistFlight::between(const QXRect& from, const QXRect& to, double t) {
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height)};
}

QXChecklistFlight::QXChecklistFlight(std::function<Gtk::Overlay*()> overlay, QXPermissionDragHelper& helper,
                                     QXDragCompanion& companion)
    : overlay_(std::move(overlay)), helper_(helper), companion_(companion) {}

QXChecklistFlight::~QXChecklistFlight() {
    for (auto& timer : timers_) timer.cancel();
    for (auto& [id, live] : live_) {
        live.gone.disconnect();
        if (!live.widget) continue;
        if (live.tick) live.widget->remove_tick_callback(live.tick);
        if (auto* parent = dynamic_cast<Gtk::Overlay*>(live.widget->get_parent())) parent->remove_overlay(*live.widget);
    }
}

bool QXChecklistFlight::motionAllowed() const {
    auto* overlay = overlay_ ? overlay_() : nullptr;
    return overlay && animationsOn(*overlay);
}

Gtk::Widget* QXChecklistFlight::flightWidget(int id) const {
    auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second.widget;
}

void QXChecklistFlight::fly(const QXRect& from, const QXRect& to, Glib::RefPtr<Gdk::Paintable> start,
                            Glib::RefPtr<Gdk::Paintable> endPicture, double duration, bool fadeAtEnd,
                            std::function<void()> completion) {
    auto* overlay = overlay_ ? overlay_() : nullptr;
    const int id = ++nextID_;
    Live live{nullptr, std::move(completion)};
    if (overlay) {
        auto* stack = Gtk::make_managed<Gtk::Overlay>();
        auto* first = Gtk::make_managed<Gtk::Picture>(start);
        first->set_content_fit(Gtk::ContentFit::FILL);
        first->set_can_shrink(true);
        stack->set_child(*first);
        Gtk::Picture* second = nullptr;
        if (endPicture) {
            second = Gtk::make_managed<Gtk::Picture>(endPicture);
            second->set_content_fit(Gtk::ContentFit::FILL);
            second->set_can_shrink(true);
            second->set_opacity(0);
            stack->add_overlay(*second);
        }
        stack->set_overflow(Gtk::Overflow::HIDDEN);
        stack->add_css_class("qx-flight");
        stack->set_can_target(false);
        stack->set_halign(Gtk::Align::START);
        stack->set_valign(Gtk::Align::START);
        auto place = [stack](const QXRect& r) {
            stack->set_margin_start(static_cast<int>(std::lround(r.x)));
            stack->set_margin_top(static_cast<int>(std::lround(r.y)));
            stack->set_size_request(static_cast<int>(std::lround(std::max(r.width, 1.0))),
                                    static_cast<int>(std::lround(std::max(r.height, 1.0))));
        };
        place(from);
        overlay->add_overlay(*stack);
        const gint64 began = g_get_monotonic_time();
        live.widget = stack;
        live.tick = stack->add_tick_callback([=](const Glib::RefPtr<Gdk::FrameClock>& clock) {
            const double p = std::min(1.0, (clock->get_frame_time() - began) / (duration * 1e6));
            const double t = ease(p);
            place(between(from, to, t));
            if (second) {
                first->set_opacity(1 - t);
                second->set_opacity(t);
            }
            if (fadeAtEnd) stack->set_opacity(1 - (1 - homeOpacity) * t);
            return p < 1;
        });
        // Closing the window mid-flight takes the picture with it.
        live.gone = stack->signal_destroy().connect(sigc::track_object([this, id] {
            if (auto it = live_.find(id); it != live_.end()) {
                it->second.widget = nullptr;
                it->second.tick = 0;
            }
        }, *this));
    }
    live_[id] = std::move(live);
    timers_.push_back(orlen::MainQueue::afterCommon(duration + endSlack, [this, id] { end(id); }));
}

void QXChecklistFlight::end(int id) {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    Live live = std::move(it->second);
    live_.erase(it);
    live.gone.disconnect();
    if (live.widget) {
        if (auto* parent = dynamic_cast<Gtk::Overlay*>(live.widget->get_parent())) parent->remove_overlay(*live.widget);
    }
    if (live.done) live.done();
}

void QXChecklistFlight::flyOut(Glib::RefPtr<Gdk::Paintable> row, std::optional<QXRect> from,
                               Glib::RefPtr<Gdk::Paintable> strip, const QXRect& to) {
    if (!motionAllowed() || !row || !from) {
        helper_.revealAfterArrival();
        return;
    }
    fly(*from, to, std::move(row), std::move(strip), outSeconds, false, [this] { helper_.revealAfterArrival(); });
}

void QXChecklistFlight::returnHome(std::optional<QXRect> to, const std::string& permissionID) {
    auto departure = helper_.departure();
    if (companion_.permissionID() == permissionID) companion_.hide();
    if (!motionAllowed() || !departure || !departure->first || !to) return;
    fly(departure->second, *to, departure->first, {}, homeSeconds, true, [] {});
}

}  // namespace qx
