/*
 * Decides from its arguments alone what the sidebar does; pinning is checked first, so a pinned
 * sidebar gets no closing time.
 */
#include "ChannelKeys/RailHold.hpp"

namespace orlen {

RailHold::AfterPick RailHold::afterPick(double now, double stepPeekUntil, double /*remoteHoldUntil*/, bool pinned) {
    if (pinned) return {false, std::nullopt};
    // A peek ending exactly now is over.
    if (now < stepPeekUntil) return {true, stepPeekUntil};
    return {false, std::nullopt};
}

RailHold::Toggle RailHold::toggle(bool shown, bool onChannel) {
    if (shown) return Toggle::close;
    return onChannel ? Toggle::openFloating : Toggle::openWide;
}

}  // namespace orlen
