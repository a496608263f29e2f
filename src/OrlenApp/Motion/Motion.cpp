/*
 * Computes curve progress, moves values along it and ties redrawing to a widget's frames.
 * AnimatedValue stores only the two ends, a start time and a curve, and works out its position
 * whenever asked, so nothing has to advance it. MotionDriver calls its frame function with
 * motionNow(); the times given to animate() must come from that same clock.
 */
#include "Motion/Motion.hpp"

#include <utility>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gdkmm/frameclock.h>
#include <glib.h>
#include <gtkmm/widget.h>

namespace orlen {

double cubicBezierTiming(double x1, double y1, double x2, double y2, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    auto coord = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // x(t) is increasing for control x in [0, 1]: bisection always converges.
    double lo = 0, hi = 1, t = x;
    // Each round halves the interval for t, so 60 rounds go beyond what a double can resolve and
    // the loop is bounded even if the tolerance is never met.
    for (int i = 0; i < 60; ++i) {
        t = (lo + hi) / 2;
        double cx = coord(x1, x2, t);
        if (std::abs(cx - x) < 1e-9) break;
        (cx < x ? lo : hi) = t;
    }
    return coord(y1, y2, t);
}

double MotionCurve::settleTime() const {
    switch (kind) {
        case Kind::instant: return 0;
        case Kind::easeOut:
        case Kind::easeInOut: return std::max(0.0, duration);
        case Kind::spring: {
            if (!(response > 0)) return 0;
            double omega = 2 * std::numbers::pi / response;
            double zeta = std::clamp(dampingFraction, 0.05, 1.0);
            // The envelope e^(-zeta omega t) (times 1 + omega t when critical) under 0.001.
            double t = std::log(1000.0) / (zeta * omega);
            // Example: response 0.5 and damping 1 give omega 12.57 and t = 6.91 / 12.57 = 0.55 s,
            // stretched to 0.82 s for the extra factor 1 + omega t. With damping 0.8 it is 0.69 s.
            return zeta >= 1 ? t * 1.5 : t;
        }
    }
    return 0;
}

double MotionCurve::progress(double t) const {
    if (t <= 0) return kind == Kind::instant ? 1 : 0;
    // This also guards the divisions below: a zero or negative duration or response settles at 0,
    // so any t above 0 returns here.
    if (t >= settleTime()) return 1;
    switch (kind) {
        case Kind::instant: return 1;
        case Kind::easeOut: return cubicBezierTiming(0, 0, 0.58, 1, t / duration);
        case Kind::easeInOut: return cubicBezierTiming(0.42, 0, 0.58, 1, t / duration);
        case Kind::spring: {
            double omega = 2 * std::numbers::pi / response;
            double zeta = std::clamp(dampingFraction, 0.05, 1.0);
            // Critical damping needs its own formula, since wd would be 0 and the general one
            // divides by it.
            if (zeta >= 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
            double wd = omega * std::sqrt(1 - zeta * zeta);
            return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
        }
    }
    return 1;
}

void AnimatedValue::animate(double target, const MotionCurve& curve, double now) {
    if (curve.kind == MotionCurve::Kind::instant) {
        set(target);
        return;
    }
    // The running move keeps its start and its curve; the curve passed now is ignored.
    if (target == to_ && moving(now)) return;  // already on its way there
    // Must be read before the target, start and curve change, as value() depends on all of them.
    // The position carries on without a jump, but the speed does not.
    from_ = value(now);
    to_ = target;
    start_ = now;
    curve_ = curve;
}

void AnimatedValue::set(double value) {
    from_ = to_ = value;
    // start_ is left alone, so started() still tells when the last animated move began.
    curve_ = MotionCurve::instant();
}

double AnimatedValue::value(double now) const {
    if (from_ == to_) return to_;
    double p = curve_.progress(now - start_);
    return p >= 1 ? to_ : from_ + (to_ - from_) * p;
}

bool AnimatedValue::moving(double now) const {
    return from_ != to_ && curve_.progress(now - start_) < 1;
}

double motionNow() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

MotionDriver::MotionDriver(Gtk::Widget& widget, std::function<bool(double now)> frame)
    : widget_(widget), frame_(std::move(frame)) {
    disposed_ = widget_.signal_destroy().connect([this] { stop(); });
}

MotionDriver::~MotionDriver() {
    disposed_.disconnect();
    stop();
}

void MotionDriver::stop() {
    // tick_ is zeroed as its id is handed over, so a second stop, such as the destructor's after
    // the widget's disposal, does nothing.
    if (tick_) widget_.remove_tick_callback(std::exchange(tick_, 0));
}

void MotionDriver::start() {
    if (tick_) return;
    // The monotonic clock rather than the frame time: values started between
    // frames must share one time line with the frames that draw them.
    tick_ = widget_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        bool more = frame_(motionNow());
        // Answering false makes GTK drop the callback; without clearing the id, start() would take
        // the driver for running and never restart it.
        if (!more) tick_ = 0;
        return more;
    });
}

}  // namespace orlen
