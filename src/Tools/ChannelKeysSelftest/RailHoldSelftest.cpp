/*
 * Tests a rule that decides whether the sidebar goes on floating after a pick and when it must
 * hide. The rule receives the current time, the end of a stepping peek, the end of a remote hold
 * and a flag that is false throughout these cases. Only a running peek may keep the sidebar up,
 * and it must bring its own closing time.
 */
#include "ChannelKeysSelftest/RailHoldSelftest.hpp"

#include <cstdio>

namespace orlen {

namespace {
std::string describe(const std::optional<double>& t) {
    if (!t) return "nil";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.3f", *t);
    return buf;
}
}  // namespace

std::vector<std::string> RailHoldSelftest::selftest(const AfterPickRule& afterPick) {
    // A fixed instant: 800,000,000 s after 1 January 2001, counted from 1970.
    const double t0 = 978'307'200.0 + 800'000'000.0;
    std::vector<std::string> failures;

    if (afterPick(t0 + 10, distantPast, t0 + 12, false).floats)
        failures.push_back("rail hold: a remote hold with time left kept the sidebar over the new channel");
    auto stepping = afterPick(t0 + 1, t0 + 2, distantPast, false);
    if (!stepping.floats) failures.push_back("rail hold: the stepping peek did not survive the pick it was stepping through");
    // Compares optionals, so a missing closing time fails as well as a wrong one, and is printed
    // as nil.
    if (stepping.hideAt != std::optional<double>(t0 + 2))
        failures.push_back("rail hold: the stepping peek floats without closing at its own end (" +
                           describe(stepping.hideAt) + ")");
    // One second in, the peek ends at 2 and the hold at 60. The closing time must stay at 2.
    auto stretched = afterPick(t0 + 1, t0 + 2, t0 + 60, false);
    if (stretched.hideAt != std::optional<double>(t0 + 2))
        failures.push_back("rail hold: the remote hold stretched a step peek to " + describe(stretched.hideAt));
    if (afterPick(t0 + 3, t0 + 2, distantPast, false).floats) failures.push_back("rail hold: an ended step peek floated");
    // Sweeps 0 to 20 seconds in half-second steps, across the hold's end at 12, with a peek that
    // is long past, ends at 2 or ends at 15. Whatever the rule decides, floating without a closing
    // time would leave the sidebar up.
    for (int half = 0; half <= 40; ++half) {
        const double x = half * 0.5;
        for (double peekUntil : {distantPast, t0 + 2, t0 + 15}) {
            auto r = afterPick(t0 + x, peekUntil, t0 + 12, false);
            if (r.floats && !r.hideAt) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", x);
                failures.push_back(std::string("rail hold: floats with no close time at ") + buf);
            }
        }
    }
    return failures;
}

}  // namespace orlen
