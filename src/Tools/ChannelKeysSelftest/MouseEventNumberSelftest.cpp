/*
 * Drives a disabled and then an enabled numbering object through the same stub for the system's
 * count, in an order that matters, since each press changes what the next check expects.
 */
#include "ChannelKeysSelftest/MouseEventNumberSelftest.hpp"

namespace orlen {

std::vector<std::string> MouseEventNumberSelftest::selftest() {
    std::vector<std::string> out;
    auto expect = [&](bool holds, const char* line) {
        if (!holds) out.emplace_back(line);
    };
    int seeds = 0;
    // Counts its own calls, so the checks can tell how often the count was read. The total runs
    // across both objects.
    auto seed = [&seeds] {
        ++seeds;
        return std::int64_t(41);
    };
    MouseEventNumber off(false);
    expect(!off.press(seed) && !off.held(), "disabled: a mouse-down was numbered");
    expect(seeds == 0, "disabled: the system's count was read");
    MouseEventNumber on(true);
    expect(!on.held(), "enabled: a mouse-up had a number before any mouse-down");
    // The stub gives 41, so the first press is 42.
    expect(on.press(seed) == 42 && on.held() == 42, "enabled: the first mouse-down did not follow the system's count");
    expect(on.press(seed) == 43 && on.held() == 43, "enabled: the next mouse-down did not follow the last");
    expect(seeds == 1, "enabled: the system's count was read after the first mouse-down");
    return out;
}

}  // namespace orlen
