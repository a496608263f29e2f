/*
 * Turns the remote's commands into posted pointer input. perform is the entry: it reads the grants
 * again through refresh, then hands the command to move, click or scroll if the state allows it.
 * Those three get their back end from sink, which opens it on first use and keeps it until refresh
 * drops it, so a changed grant takes effect with the next command. Positions are held in logical
 * points; device converts them just before posting and location converts back, both with the scale
 * in screens_.
 */
#include "RemoteHost/PointerControl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#include <gdkmm/monitor.h>

#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/UinputAccess.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"

namespace orlen {

namespace {
// Saturates instead of wrapping, so a huge scroll keeps its direction: 3000000000 becomes
// 2147483647, where a plain cast to 32 bits would turn negative.
long long int32Range(long long v) {
    return std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}
}  // namespace

// X11 or a writable device wins even while a group change is pending; the pending flag counts only
// when neither is there.
PointerControl::State PointerControl::decide(const Access& access) {
    if (access.x11 || access.uinputWritable) return State::allowed;
    return access.groupPending ? State::needsRestart : State::missing;
}

PointerControl::Environment PointerControl::system(Glib::RefPtr<Gdk::Display> display) {
    Environment env;
    const bool x11 =
#ifdef GDK_WINDOWING_X11
        display && GDK_IS_X11_DISPLAY(display->gobj());
#else
        false;
#endif
    // The uinput grant is read on X11 too, where XTEST needs none: the
    // settings row offers to remove a grant that is there.
    env.access = [x11] {
        Access a;
        a.x11 = x11;
        UinputAccess u = UinputAccess::probe();
        a.uinputWritable = u.writable;
        a.groupPending = u.groupPending;
        return a;
    };
    env.screens = [display] {
        Screens s;
        if (!display) return s;
        // Stays null off X11, so no monitor matches below and the first one listed leads.
        GdkMonitor* primary = nullptr;
#ifdef GDK_WINDOWING_X11
        if (GDK_IS_X11_DISPLAY(display->gobj())) primary = gdk_x11_display_get_primary_monitor(display->gobj());
#endif
        GListModel* list = gdk_display_get_monitors(display->gobj());
        for (guint i = 0, n = g_list_model_get_n_items(list); i < n; ++i) {
            auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, i));
            GdkRectangle g{};
            gdk_monitor_get_geometry(monitor, &g);
            Rect r{double(g.x), double(g.y), double(g.width), double(g.height)};
            if (monitor == primary) {
                // The front place matters: location centres on it and clamp falls back to it. A
                // primary listed second also overwrites the scale taken from the first; one listed
                // first keeps its own, as the list already holds two at the next push.
                s.monitors.insert(s.monitors.begin(), r);
                s.scale = gdk_monitor_get_scale_factor(monitor);
            } else {
                s.monitors.push_back(r);
                if (s.monitors.size() == 1) s.scale = gdk_monitor_get_scale_factor(monitor);
            }
            // g_list_model_get_item hands over a reference, which is given back on each pass.
            g_object_unref(monitor);
        }
        // location divides by the scale, so zero must not get through.
        s.scale = std::max(1, s.scale);
        return s;
    };
    std::string name = display ? std::string(display->get_name()) : std::string();
    env.openSink = [name](const Access& access, const Screens& screens) -> std::unique_ptr<PointerSink> {
        std::string error;
        std::unique_ptr<PointerSink> sink;
        if (access.x11) {
            sink = PointerSink::xtest(name, &error);
        } else if (access.uinputWritable && !screens.monitors.empty()) {
            // One absolute device over the union of the monitors.
            double x0 = screens.monitors[0].x, y0 = screens.monitors[0].y;
            double x1 = x0 + screens.monitors[0].w, y1 = y0 + screens.monitors[0].h;
            // Monitors of 1920 by 1080 at (0, 0) and 1280 by 1024 at (1920, 0) give the corners
            // (0, 0) and (3200, 1080), so the device covers 3200 by 1080.
            for (const Rect& m : screens.monitors) {
                x0 = std::min(x0, m.x), y0 = std::min(y0, m.y);
                x1 = std::max(x1, m.x + m.w), y1 = std::max(y1, m.y + m.h);
            }
            sink = PointerSink::uinput({long(x0), long(y0), long(x1 - x0), long(y1 - y0)}, &error);
        }
        if (!sink && !error.empty()) Log::line("pointer: " + error);
        return sink;
    };
    return env;
}

PointerControl::PointerControl(Defaults& defaults, Environment environment, Hooks hooks)
    : defaults_(defaults),
      env_(std::move(environment)),
      hooks_(std::move(hooks)),
      speed_(PointerMotion::speed(ChannelKeysSettings::pointerSpeed.stored(defaults))) {
    // Fills access_ and the two published flags from the start; the sink stays unopened until
    // something needs it.
    refresh();
}

// Keeps and stores the value as given; move passes it through PointerMotion::speed when it uses
// it.
void PointerControl::setSpeed(double speed) {
    speed_ = speed;
    ChannelKeysSettings::pointerSpeed.write(defaults_, speed);
    speedChanged.emit(speed);
    noteChange();
}

PointerControl::State PointerControl::state() const {
    if (allowed.get()) return State::allowed;
    return needsRestart.get() ? State::needsRestart : State::missing;
}

// Dropping the sink is enough here: the next call of sink opens one from the access_ stored below.
// Each flag is written only when its value differs.
void PointerControl::refresh() {
    Access a = env_.access();
    // Another back end is due (an X11 session ended, uinput was granted): start over.
    if (sink_ && ((a.x11 && sink_->kind() != "XTEST") || (!a.x11 && sink_->kind() == "XTEST"))) sink_.reset();
    // The grant was taken away: the virtual device made under it goes too.
    if (sink_ && sink_->kind() == "uinput" && !a.uinputWritable) sink_.reset();
    // A grant that changed under the same state (uinput on X11) still redraws the row.
    if (!(a == access_)) noteChange();
    access_ = a;
    State s = decide(a);
    if (allowed.get() != (s == State::allowed)) allowed = (s == State::allowed);
    if (needsRestart.get() != (s == State::needsRestart)) needsRestart = (s == State::needsRestart);
}

// An empty answer means that posting is permitted, not that input went out: when no sink opens,
// the command is dropped and the answer is still empty.
std::optional<std::string> PointerControl::perform(const ControlRequest::Command& command) {
    refresh();
    switch (state()) {
        case State::allowed: break;
        case State::needsRestart: return std::string(needsRestartSentence);
        case State::missing:
            if (hooks_.offerTrackpad) hooks_.offerTrackpad();
            return std::string(missingSentence);
    }
    if (auto* p = std::get_if<ControlRequest::Command::Pointer>(&command.value)) {
        // A movement of (0, 0) ends here, without reading the monitors or the pointer.
        if (p->dx != 0 || p->dy != 0) move(p->dx, p->dy);
    } else if (auto* c = std::get_if<ControlRequest::Command::Click>(&command.value)) {
        click(c->button);
    } else if (auto* s = std::get_if<ControlRequest::Command::Scroll>(&command.value)) {
        scroll(s->dx, s->dy);
    }
    return std::nullopt;
}

// Null when no back end opens. Each later call tries again, but sinkFailed_ keeps the log to one
// line per run of failures, and a success clears it. Monitors are read first when none are known,
// since the uinput device is laid over them.
PointerSink* PointerControl::sink() {
    if (!sink_) {
        if (screens_.monitors.empty()) screens_ = env_.screens();
        sink_ = env_.openSink(access_, screens_);
        if (!sink_ && !sinkFailed_) Log::line("pointer: no way to post pointer input; commands are skipped");
        sinkFailed_ = !sink_;
    }
    return sink_.get();
}

// Takes the kind from sink_, so the sink must be open already. At scale 2 the point (100.5, 40)
// becomes (201, 80) for XTEST, and (101, 40) for another back end.
PointerSink::Point PointerControl::device(Point p) const {
    const double scale = sink_ && sink_->kind() == "XTEST" ? screens_.scale : 1;
    return {std::lround(p.x * scale), std::lround(p.y * scale)};
}

// Asks the back end first, then takes the last point posted, then the starting guess. Opens the
// sink if need be.
PointerControl::Point PointerControl::location() {
    if (auto* s = sink())
        if (auto at = s->position()) {
            const double scale = s->kind() == "XTEST" ? screens_.scale : 1;
            return {double(at->x) / scale, double(at->y) / scale};
        }
    if (ownPosition_) return *ownPosition_;
    // A device of our own starts at the primary monitor's centre.
    if (!screens_.monitors.empty()) {
        const Rect& m = screens_.monitors.front();
        ownPosition_ = Point{std::floor(m.x + m.w / 2), std::floor(m.y + m.h / 2)};
        return *ownPosition_;
    }
    return {0, 0};
}

PointerControl::Point PointerControl::clamp(Point point, Point near, const std::vector<Rect>& monitors) {
    if (monitors.empty()) return point;
    for (const Rect& m : monitors)
        if (m.contains(point)) return point;
    // Stands when `near` is on no monitor either, for instance after a monitor went away.
    const Rect* picked = &monitors.front();
    for (const Rect& m : monitors)
        if (m.contains(near)) {
            picked = &m;
            break;
        }
    // The 1 taken off matches contains, which leaves out the right and bottom edges: on a 1920 by
    // 1080 monitor at (0, 0), the point (2000, 500) lands at (1919, 500).
    return {std::min(std::max(point.x, picked->x), picked->x + picked->w - 1),
            std::min(std::max(point.y, picked->y), picked->y + picked->h - 1)};
}

PointerControl::Point PointerControl::clamp(Point point, Point near) const {
    return clamp(point, near, screens_.monitors);
}

void PointerControl::move(long long dx, long long dy) {
    // Read anew for each move, so that clamping follows monitors added, removed or rearranged
    // since the last one.
    screens_ = env_.screens();
    PointerSink* s = sink();
    const Point loc = location();
    auto scaled = PointerMotion::scaled(dx, dy, PointerMotion::speed(speed_), carry_);
    // What scaling leaves over goes into the next move, so slow movement adds up instead of being
    // lost.
    carry_ = scaled.carry;
    const Point wanted{loc.x + double(scaled.x), loc.y + double(scaled.y)};
    const Point landed = clamp(wanted, loc);
    if (s) {
        s->moveTo(device(landed));
        // location falls back on this when the back end reports no position.
        if (s->kind() != "XTEST") ownPosition_ = landed;
    }
    // Compares where the pointer would have gone with where it could go: wanted (1950, 500)
    // against landed (1919, 500) is 31 points past the right edge.
    auto edge = PointerMotion::edgeScroll(wanted.x, wanted.y, landed.x, landed.y);
    if (edge.dx != 0 || edge.dy != 0) scroll(edge.dx, edge.dy);
}

// Any kind other than "right" or "double", an unknown one included, makes a single left click.
void PointerControl::click(std::string_view kind) {
    PointerSink* s = sink();
    if (!s) return;
    // Button events carry no number here (`mouseNumber_` stays disabled).
    auto pair = [s](PointerSink::Button b) {
        s->button(b, true);
        s->button(b, false);
    };
    if (kind == "right") {
        pair(PointerSink::Button::right);
    } else if (kind == "double") {
        pair(PointerSink::Button::left);
        pair(PointerSink::Button::left);
    } else {
        pair(PointerSink::Button::left);
    }
}

// Serves both the scroll command and the overshoot of move; without a sink the amounts are
// dropped.
void PointerControl::scroll(long long dx, long long dy) {
    if (PointerSink* s = sink()) s->scroll(int32Range(dx), int32Range(dy));
}

}  // namespace orlen
