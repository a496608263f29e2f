#pragma once
// The application's timing curves and animated values. A curve maps the time
// since an animation began to its progress (0 at the start, 1 at rest; a
// spring may overshoot on the way). An animated value moves from where it is
// now to a new target along a curve; a driver keeps a widget redrawing while
// any of its values move. Main thread only.
#include <functional>
#include <vector>

#include <sigc++/connection.h>

namespace Gtk {
class Widget;
}

namespace orlen {

struct MotionCurve {
    enum class Kind { instant, easeOut, spring, easeInOut };
    Kind kind = Kind::instant;
    double duration = 0;         // easeOut: seconds
    double response = 0;         // spring: seconds of one undamped period
    double dampingFraction = 1;  // spring: 1 is critical, below 1 overshoots

    static MotionCurve instant() { return {}; }
    // The standard ease-out (cubic Bézier 0, 0, 0.58, 1) over `seconds`.
    static MotionCurve easeOut(double seconds) { return {Kind::easeOut, seconds, 0, 1}; }
    // The standard ease-in-out (cubic Bézier 0.42, 0, 0.58, 1) over `seconds`.
    static MotionCurve easeInOut(double seconds) { return {Kind::easeInOut, seconds, 0, 1}; }
    // A spring of unit mass with the given response and damping fraction.
    static MotionCurve spring(double response, double dampingFraction) {
        return {Kind::spring, 0, response, dampingFraction};
    }

    // Progress after `t` seconds: 0 at t <= 0, exactly 1 once finished.
    double progress(double t) const;
    // Seconds until the curve rests (a spring: its swing is under 0.1 % of the distance).
    double settleTime() const;
};

// The cubic Bézier timing function through (0,0), (x1,y1), (x2,y2), (1,1) at `x` in [0, 1].
double cubicBezierTiming(double x1, double y1, double x2, double y2, double x);

class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0) : from_(value), to_(value) {}

    // Moves from the value shown at `now` to `target`. The instant curve jumps.
    void animate(double target, const MotionCurve& curve, double now);
    // Jumps to `value` and stops moving.
    void set(double value);

    double value(double now) const;
    double target() const { return to_; }
    bool moving(double now) const;
    // When the last move began, on the motion time line.
    double started() const { return start_; }

private:
    double from_;
    double to_;
    double start_ = 0;
    MotionCurve curve_;
};

// Seconds on the monotonic clock, the time line of every animation.
double motionNow();

// Calls `frame` on every frame of `widget` while it answers true; `start()`
// again after changing a value. Stops on its own when nothing moves.
class MotionDriver {
public:
    MotionDriver(Gtk::Widget& widget, std::function<bool(double now)> frame);
    ~MotionDriver();
    MotionDriver(const MotionDriver&) = delete;
    MotionDriver& operator=(const MotionDriver&) = delete;

    void start();
    // Stops at once. It also stops as the widget is disposed: a managed
    // widget is finalized by the toolkit before its members go.
    void stop();
    bool running() const { return tick_ != 0; }

private:
    Gtk::Widget& widget_;
    std::function<bool(double)> frame_;
    unsigned tick_ = 0;
    sigc::connection disposed_;
};

}  // namespace orlen
