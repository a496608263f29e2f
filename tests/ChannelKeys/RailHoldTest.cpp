/*
 * Checks when an open sidebar may stay floating after a channel is picked, and what a toggle does
 * to it. Tables of times and flags go straight into the rules, with no clock involved. The last
 * test swaps in faulty rules and expects the self-test to name each fault, so a self-test that
 * passes everything would fail here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/RailHold.hpp"
#include "ChannelKeysSelftest/RailHoldSelftest.hpp"

using namespace orlen;
using AfterPick = RailHold::AfterPick;

TEST(RailHold, SelftestHolds) { EXPECT_EQ(RailHoldSelftest::selftest(), std::vector<std::string>{}); }

TEST(RailHold, AfterPick) {
    // Stands for a deadline that is not running, since it lies before the times used in the table.
    const double past = RailHold::distantPast;
    // The wanted pair is whether the sidebar floats and when it closes. The end is exclusive: with
    // a peek until 102, time 101 floats until 102, but time 102 does not float.
    struct Case {
        const char* name;
        double now, peekUntil, remoteUntil;
        bool pinned;
        AfterPick want;
    } cases[] = {
        {"a running peek floats to its end", 101, 102, past, false, {true, 102}},
        {"the peek's end itself does not float", 102, 102, past, false, {false, std::nullopt}},
        {"an ended peek", 103, 102, past, false, {false, std::nullopt}},
        {"a remote reveal with time left", 110, past, 112, false, {false, std::nullopt}},
        {"a remote reveal never stretches a peek", 101, 102, 160, false, {true, 102}},
        {"pinned never floats", 101, 102, past, true, {false, std::nullopt}},
    };
    for (auto& c : cases)
        EXPECT_EQ(RailHold::afterPick(c.now, c.peekUntil, c.remoteUntil, c.pinned), c.want) << c.name;
}

// If the first flag is set, the answer is close whatever the second says; otherwise the second
// chooses floating or wide.
TEST(RailHold, Toggle) {
    EXPECT_EQ(RailHold::toggle(true, false), RailHold::Toggle::close);
    EXPECT_EQ(RailHold::toggle(true, true), RailHold::Toggle::close);
    EXPECT_EQ(RailHold::toggle(false, true), RailHold::Toggle::openFloating);
    EXPECT_EQ(RailHold::toggle(false, false), RailHold::Toggle::openWide);
}

TEST(RailHold, SelftestCatchesBrokenRules) {
    // Matches part of a line, because some of the messages go on with measured values.
    auto hasLine = [](const std::vector<std::string>& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.find(part) != std::string::npos; });
    };
    struct Case {
        const char* name;
        RailHold::AfterPickRule rule;
        const char* line;
    } cases[] = {
        {"the later deadline wins",
         [](double now, double peek, double remote, bool) {
             // At 110 with no peek and a remote hold until 112, this floats until 112, where the
             // real rule does not float.
             double until = std::max(peek, remote);
             return now < until ? AfterPick{true, until} : AfterPick{false, std::nullopt};
         },
         "rail hold: a remote hold with time left kept the sidebar over the new channel"},
        {"the remote stretches the peek",
         [](double now, double peek, double remote, bool) {
             // At 101 with a peek until 102 and a remote hold until 160, this closes at 160
             // instead of 102.
             return now < peek ? AfterPick{true, std::max(peek, remote)} : AfterPick{false, std::nullopt};
         },
         "rail hold: the remote hold stretched a step peek to "},
        {"floats forever", [](double now, double peek, double, bool) { return AfterPick{now < peek, std::nullopt}; },
         "rail hold: floats with no close time at 1.5"},
        {"never floats", [](double, double, double, bool) { return AfterPick{}; },
         "rail hold: the stepping peek did not survive the pick it was stepping through"},
    };
    for (auto& c : cases) {
        auto lines = RailHoldSelftest::selftest(c.rule);
        EXPECT_TRUE(hasLine(lines, c.line)) << c.name << ": " << testing::PrintToString(lines);
    }
}
