// The remote's four situations: the reading order, the raw values, the texts
// and labels agreeing with each other, also under a translation whose labels
// end differently.
#include "ChannelKeys/RemoteSituation.hpp"
#include "ChannelKeysSelftest/RemoteSituationSelftest.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlen;
using S = RemoteSituation;

TEST(RemoteSituationTest, ReadTakesTheFirstRuleThatHolds) {
    struct Row {
        bool returned;
        int attached;
        bool enrolled;
        S::Value want;
    };
    const Row rows[] = {
        {true, 1, true, S::withAppleTV},  // given back wins over a bound remote
        {true, 0, false, S::withAppleTV},
        {false, 0, true, S::noRemote},    // nothing attached wins over a stale presence
        {false, 2, false, S::connectedNotBound},
        {false, 1, true, S::bound},
    };
    for (auto& r : rows)
        EXPECT_EQ(S::Value(S::read(r.returned, r.attached, r.enrolled)), r.want)
            << r.returned << " " << r.attached << " " << r.enrolled;
}

TEST(RemoteSituationTest, RawValuesRoundTripExactly) {
    for (auto s : S::allCases()) EXPECT_EQ(S::fromRaw(s.rawValue()).value(), s);
    EXPECT_EQ(S::Value(*S::fromRaw("bound")), S::bound);
    EXPECT_FALSE(S::fromRaw("Bound"));
    EXPECT_FALSE(S::fromRaw(""));
}

TEST(RemoteSituationTest, DefaultTextsPassTheSelfTestAndNameTheirButtons) {
    EXPECT_EQ(RemoteSituationSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(S::pairLabel(), "Pair with This Computer\u2026");
    EXPECT_EQ(S::pairName(), "Pair with This Computer");
    EXPECT_EQ(S::giveBackName(), "Give Back to Apple TV");
    EXPECT_EQ(S::useRemoteName(), "Use This Remote");
    EXPECT_EQ(S(S::noRemote).step(),
              "Unplug any Apple TV nearby, press Pair with This Computer, then hold Back and Volume Up (+) on the "
              "remote for 5 seconds.");
    EXPECT_EQ(S(S::bound).primaryButton(), S::giveBackLabel());
    EXPECT_EQ(S(S::connectedNotBound).primaryButton(), S::useRemoteLabel());
    for (auto s : S::allCases()) EXPECT_EQ(s.headline().find("Mac"), std::string::npos) << s.rawValue();
}

TEST(RemoteSituationTest, TranslatedLabelsWithOtherEndingsKeepTheStepsConsistent) {
    const S::Labels german{"Mit diesem Computer koppeln \u2026 ", " Zur\u00fcck an Apple TV \u2026.", "Diese nutzen."};
    EXPECT_EQ(S::name(german.pair), "Mit diesem Computer koppeln");
    EXPECT_EQ(S::name(german.giveBack), "Zur\u00fcck an Apple TV");
    EXPECT_EQ(S(S::withAppleTV).step(german).find("Press Mit diesem Computer koppeln, then"), 0u);
    EXPECT_NE(S(S::bound).step(german).find("press Zur\u00fcck an Apple TV."), std::string::npos);
    // Only the check that the labels are the English ones fails.
    EXPECT_EQ(RemoteSituationSelftest::selftest(german),
              std::vector<std::string>{"labels: the pair and give-back buttons are not the one label each action has"});
    // A label whose step no longer names it is caught.
    EXPECT_EQ(S::name("\u2026 . \u2026"), "");
    const S::Labels blank{"\u2026", S::giveBackDefault, S::useRemoteDefault};
    auto failures = RemoteSituationSelftest::selftest(blank);
    EXPECT_NE(std::find(failures.begin(), failures.end(), "labels: the pair and give-back buttons are not the one label each action has"), failures.end());
}
