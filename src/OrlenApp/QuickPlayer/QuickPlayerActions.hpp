#pragma once
// What a Quick Player window's views ask of its controller. The views hold it
// weakly: once the controller is gone every gesture does nothing.
#include "ChannelKeys/QuickKeyMap.hpp"

namespace orlen {

class QuickPlayerModel;

class QuickPlayerActions {
public:
    virtual ~QuickPlayerActions() = default;
    virtual void perform(const QuickKeyMap::Action& action) = 0;
    virtual void showControls() = 0;
    // Hides the controls `after` seconds from now (unless something keeps them).
    virtual void hide(double after) = 0;
    virtual void pointerLeft() = 0;
    // A precise scroll of the picture (a touchpad's), in points; the views
    // never pass a mouse wheel's clicks (QuickScrub::precise).
    virtual void scrolled(double dx, double dy) = 0;
    virtual QuickPlayerModel& model() = 0;
};

}  // namespace orlen
