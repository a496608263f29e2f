/*
 * Turns window facts into at most one policy change: counts picks the windows that matter, and
 * decide compares the resulting target with the current policy.
 */
#include "ChannelKeys/SwitcherGate.hpp"

namespace orlen {

bool SwitcherGate::counts(const WindowFacts& window) {
    return (window.visible || window.minimized) && window.titled && !window.panel;
}

int SwitcherGate::openTitledWindows(const std::vector<WindowFacts>& windows) {
    int n = 0;
    for (auto& w : windows)
        if (counts(w)) ++n;
    return n;
}

SwitcherGate::Decision SwitcherGate::decide(const Input& input) {
    // A hidden application keeps its policy until it is shown again.
    if (input.applicationHidden) return {};
    // A forced policy wins over alwaysRegular and the windows, but not over a hidden application.
    Policy target;
    if (input.forced)
        target = *input.forced;
    else
        target = (!input.alwaysRegular && openTitledWindows(input.windows) == 0) ? Policy::accessory : Policy::regular;
    if (target == input.current) return {};
    // Secure input is dropped only on the step into accessory, not while already there.
    return {target, target == Policy::accessory};
}

const char* SwitcherGate::name(Policy policy) {
    switch (policy) {
        case Policy::regular: return "regular";
        case Policy::accessory: return "accessory";
        case Policy::prohibited: return "prohibited";
    }
    return "?";
}

}  // namespace orlen
