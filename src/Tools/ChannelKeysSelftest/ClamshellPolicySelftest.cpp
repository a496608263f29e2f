/*
 * Feeds sample pmset readings to the inherited sleepDisabled and returns a line for each wrong
 * verdict, so an empty vector means a pass. The decoys must read false and the controls true,
 * which catches both a loose parser and one that never says yes.
 */
#include "ChannelKeysSelftest/ClamshellPolicySelftest.hpp"

#include <string>

namespace orlen {

std::vector<std::string> ClamshellPolicySelftest::selftest() {
    std::vector<std::string> fails;
    // Other lines such as "sleep 1" and "Sleep On Power Button 1" also end in 1, so a match on
    // "sleep" alone would fail here.
    const std::string listing =
        " System-wide power settings:\n Currently in use:\n standby              1\n Sleep On Power Button 1\n"
        " hibernatefile        /var/vm/sleepimage\n powernap             0\n networkoversleep     0\n"
        " disksleep            10\n sleep                1 (sleep prevented by coreaudiod)\n SleepDisabled\t\t0\n"
        " hibernatemode        3";
    std::string on = listing;
    // The pattern is 13 letters, two tabs and a digit, hence 16. It must occur in the listing, or
    // replace throws on npos.
    on.replace(on.find("SleepDisabled\t\t0"), 16, "SleepDisabled\t\t1");
    struct Check {
        std::string input;
        bool expected;
        const char* line;
    };
    const Check checks[] = {
        {" SleepDisabled\t\t0", false, "decoy: tab-separated SleepDisabled 0 read as a closed lid being allowed"},
        {" SleepDisabled\t\t1", true, "control: tab-separated SleepDisabled 1 was not read as allowed"},
        {" SleepDisabled           0", false, "decoy: space-separated SleepDisabled 0 read as allowed"},
        {" SleepDisabled           1", true, "control: space-separated SleepDisabled 1 was not read as allowed"},
        {listing, false, "decoy: a real pmset block with SleepDisabled 0 read as allowed"},
        {on, true, "control: the same block with SleepDisabled 1 was not read as allowed"},
        {" standby 1\n hibernatemode 3", false, "decoy: a pmset block with no SleepDisabled at all read as allowed"},
    };
    for (const auto& c : checks)
        if (sleepDisabled(c.input) != c.expected) fails.emplace_back(c.line);
    // A key with no value after it must read false, like an empty reading.
    if (sleepDisabled("") || sleepDisabled("SleepDisabled"))
        fails.emplace_back("decoy: an empty or truncated pmset reading was treated as allowed");
    return fails;
}

}  // namespace orlen
