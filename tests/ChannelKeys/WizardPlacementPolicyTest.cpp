// Which screen a wizard window opens on: the fixed self-test cases and the
// edges beyond them.
#include "ChannelKeys/WizardPlacementPolicy.hpp"
#include "ChannelKeysSelftest/WizardPlacementPolicySelftest.hpp"

#include <gtest/gtest.h>

using namespace orlen;
using P = WizardPlacementPolicy;

TEST(WizardPlacementPolicyTest, SelfTestPassesAndDecoysAreCaught) {
    EXPECT_EQ(WizardPlacementPolicySelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(P::text(P::OnScreen{"Studio Display", true, false}),
              "screen(name: \"Studio Display\", aboveTelevision: true, sharedAcrossSpaces: false)");
    EXPECT_EQ(P::text(P::None{"the desktop reports no screens"}), "none(reason: \"the desktop reports no screens\")");
}

TEST(WizardPlacementPolicyTest, EdgesOfTheRule) {
    const std::string tv = "BRAVIA";
    // Television mode on without a name: nothing avoided, still raised.
    EXPECT_EQ(P::place({{"A", false}, {"Laptop", true}}, std::nullopt, true), P::Placement(P::OnScreen{"Laptop", true, true}));
    // Two screens carrying the television's name are both avoided.
    EXPECT_EQ(P::place({{tv, false}, {tv, false}, {"B", false}}, tv, true), P::Placement(P::OnScreen{"B", true, true}));
    // ...and when they are all there is, the window goes onto the television.
    EXPECT_EQ(P::place({{tv, false}, {tv, false}}, tv, true), P::Placement(P::OnScreen{tv, true, true}));
    // Names compare exactly, case included.
    EXPECT_EQ(P::place({{"bravia", false}, {"B", false}}, tv, true), P::Placement(P::OnScreen{"bravia", true, true}));
}
