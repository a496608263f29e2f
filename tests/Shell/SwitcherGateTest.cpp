/*
 * Checks how an application's activation policy is chosen from its windows, first as a pure
 * decision and then through the live gate that applies it. The table hands decide() made-up facts
 * and compares both parts of its answer: the policy to set, and whether secure input is to be
 * switched off. The last test gives DockPolicyGate a fake host that records what the gate does,
 * and turns the main loop itself, because a window change is answered only on a later turn.
 */
#include <gtest/gtest.h>

#include "ChannelKeys/SwitcherGate.hpp"
#include "ChannelKeysSelftest/SwitcherGateSelftest.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/DockPolicyGate.hpp"

namespace orlen {
namespace {

using Policy = SwitcherGate::Policy;
using Facts = SwitcherGate::WindowFacts;

// In the samples below the second flag marks a minimised window, the third a titled one and the
// fourth a panel. A window counts as open when the first or second flag is true, the third is true
// and the fourth is false.
constexpr auto window = Facts::of;

// The rows fix an order of precedence: a hidden application changes nothing, even when a policy is
// forced; then a forced policy beats the windows; then an open titled window or the always-regular
// hold gives regular, and anything else accessory.
TEST(SwitcherGate, DecisionTable) {
    const Facts titled = window(true, false, true, false);
    const Facts minimized = window(false, true, true, false);
    const Facts borderless = window(true, false, false, false);
    const Facts panel = window(true, false, true, true);
    struct Row {
        const char* name;
        bool hidden;
        Policy current;
        std::optional<Policy> forced;
        bool alwaysRegular;
        std::vector<Facts> windows;
        // Empty when the result equals the current policy or the application is hidden, so the
        // caller has nothing to set.
        std::optional<Policy> set;
        bool secureOff;
    };
    const Row rows[] = {
        {"last titled window closed", false, Policy::regular, {}, false, {}, Policy::accessory, true},
        {"minimised window keeps regular", false, Policy::regular, {}, false, {minimized}, {}, false},
        {"borderless only", false, Policy::regular, {}, false, {borderless}, Policy::accessory, true},
        {"panels only", false, Policy::regular, {}, false, {panel, panel}, Policy::accessory, true},
        {"hidden app keeps its policy", true, Policy::regular, {}, false, {}, {}, false},
        {"hidden app ignores a force too", true, Policy::accessory, Policy::regular, false, {}, {}, false},
        {"forced regular with no window", false, Policy::accessory, Policy::regular, false, {}, Policy::regular, false},
        {"forced accessory over a window", false, Policy::regular, Policy::accessory, false, {titled}, Policy::accessory,
         true},
        {"window shown while accessory", false, Policy::accessory, {}, false, {titled, panel}, Policy::regular, false},
        {"already current: no change", false, Policy::accessory, {}, false, {borderless}, {}, false},
        {"always-regular hold", false, Policy::accessory, {}, true, {}, Policy::regular, false},
        {"prohibited with a window", false, Policy::prohibited, {}, false, {titled}, Policy::regular, false},
    };
    for (auto& row : rows) {
        SwitcherGate::Input in;
        in.applicationHidden = row.hidden;
        in.current = row.current;
        in.forced = row.forced;
        in.alwaysRegular = row.alwaysRegular;
        in.windows = row.windows;
        auto d = SwitcherGate::decide(in);
        EXPECT_EQ(d.set, row.set) << row.name;
        // Secure input goes off only together with a change to accessory: the "already current"
        // row also ends in accessory, but changes nothing and so expects false.
        EXPECT_EQ(d.disableSecureInput, row.secureOff) << row.name;
    }
}

// The first two count, one shown and one minimised. The others fail on one point each: neither
// shown nor minimised, no title, and a panel.
TEST(SwitcherGate, WhatCountsAsAnOpenTitledWindow) {
    EXPECT_EQ(SwitcherGate::openTitledWindows({window(true, false, true, false), window(false, true, true, false),
                                               window(false, false, true, false), window(true, false, false, false),
                                               window(true, false, true, true)}),
              2);
}

TEST(SwitcherGate, SelftestPasses) {
    auto failures = SwitcherGateSelftest::selftest();
    for (auto& f : failures) ADD_FAILURE() << f;
}

// The live gate: one observer however often it starts, and each window change
// decided one main-loop turn later.
TEST(DockPolicyGate, DefersDecisionsAndObservesOnce) {
    // Starts as regular with one titled window, which already agree, so that starting the gate has
    // no policy to set.
    struct Host : DockPolicyGate::Host {
        Policy current_ = Policy::regular;
        std::vector<Facts> windows_{window(true, false, true, false)};
        int observers = 0, secureOff = 0, sets = 0;
        std::function<void()> observer;
        bool hidden() override { return false; }
        Policy current() override { return current_; }
        void set(Policy p) override {
            current_ = p;
            ++sets;
        }
        std::vector<Facts> windows() override { return windows_; }
        void observeWindows(std::function<void()> fn) override {
            ++observers;
            // Kept instead of called, so the test decides when a window change is announced.
            observer = std::move(fn);
        }
        void disableSecureInput() override { ++secureOff; }
    } host;
    DockPolicyGate gate(host);
    Policy& current = host.current_;
    std::vector<Facts>& windows = host.windows_;
    int& observers = host.observers;
    int& secureOff = host.secureOff;
    int& sets = host.sets;
    std::function<void()>& observer = host.observer;
    gate.start();
    // A second start must not register a second observer, or each window change would be handled
    // twice.
    gate.start();
    EXPECT_EQ(observers, 1);
    EXPECT_EQ(sets, 0);

    windows.clear();
    observer();
    // The loop has not turned since observer() ran, so the old policy must still stand here.
    EXPECT_EQ(current, Policy::regular) << "decided before the notification's own handling finished";
    EXPECT_TRUE(MainQueue::runUntil([&] { return current == Policy::accessory; }, 30));
    EXPECT_EQ(secureOff, 1);

    // Forced with no window open: it takes effect within the call, unlike an observed change. The
    // force does not last, as the next notification computes from the empty window list and
    // returns to accessory.
    gate.applyPolicy(Policy::regular);
    EXPECT_EQ(current, Policy::regular);
    observer();
    EXPECT_TRUE(MainQueue::runUntil([&] { return current == Policy::accessory; }, 30))
        << "the next change did not re-compute a forced policy";
    EXPECT_EQ(secureOff, 2);
    gate.applyPolicy();
    EXPECT_EQ(secureOff, 2) << "asking for the current policy switched secure input off again";
}

}  // namespace
}  // namespace orlen
