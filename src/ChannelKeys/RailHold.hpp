#pragma once
// Keeping the sidebar on screen: what a showing sidebar does when the user picks
// a channel, and what the remote's sidebar command does. Times are seconds on
// one clock chosen by the caller.
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct RailHold {
    // A deadline that has always passed.
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

    struct AfterPick {
        bool floats = false;             // stays revealed over the newly picked channel
        std::optional<double> hideAt;    // when a floating sidebar closes
        bool operator==(const AfterPick&) const = default;
    };

    enum class Toggle { close, openFloating, openWide };

    // Only a step peek still running keeps the sidebar floating, and only until
    // its own end; the remote's hold never keeps or stretches it.
    static AfterPick afterPick(double now, double stepPeekUntil, double remoteHoldUntil, bool pinned);
    static Toggle toggle(bool shown, bool onChannel);

    using AfterPickRule = std::function<AfterPick(double, double, double, bool)>;
};

}  // namespace orlen
