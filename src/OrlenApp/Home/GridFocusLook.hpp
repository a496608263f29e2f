#pragma once
// The focus look of one home tile as it is drawn: its opacity and scale ease
// to each new look over 0.18 s, a raised tile lies above its neighbours, and
// with reduced motion the tile never scales.
#include "ChannelKeys/GridFocus.hpp"
#include "Motion/Motion.hpp"

namespace orlen {

class GridFocusLook {
public:
    static MotionCurve curve() { return MotionCurve::easeOut(GridFocus::fade); }

    // Starts easing toward `look` at `now`; answers whether anything changed.
    bool apply(const GridFocus::Look& look, bool reduceMotion, double now);

    const GridFocus::Look& look() const { return look_; }
    double opacity(double now) const { return opacity_.value(now); }
    double scale(double now) const { return scale_.value(now); }
    bool raised() const { return look_.raised; }
    bool moving(double now) const { return opacity_.moving(now) || scale_.moving(now); }

private:
    GridFocus::Look look_ = GridFocus::plain;
    bool reduceMotion_ = false;
    AnimatedValue opacity_{1};
    AnimatedValue scale_{1};
};

}  // namespace orlen
