// The lid-closed setting's rules: its reading from a listing, when to offer
// it, when to put it back and when that needs a system change.
#include <gtest/gtest.h>

#include "ChannelKeys/ClamshellPolicy.hpp"

namespace orlen {
namespace {

TEST(ClamshellPolicy, SelftestHolds) { EXPECT_EQ(ClamshellPolicy::selftest(), std::vector<std::string>{}); }

TEST(ClamshellPolicy, ReadsTheFirstWholeWordAndOnlyTheValueOne) {
    struct Case {
        const char* listing;
        bool on;
    };
    for (const auto& c : {Case{"sleepdisabled 1", true}, Case{"SLEEPDISABLED\t1", true}, Case{"SleepDisabled 01", false},
                          Case{"SleepDisabled 2", false}, Case{"SleepDisabled on", false},
                          Case{"SleepDisabled: 1", false}, Case{"SleepDisabled 0\nSleepDisabled 1", false},
                          Case{"standby 1\r\nSleepDisabled 1", true}, Case{"a 0\xE2\x80\xA8SleepDisabled 1", true},
                          Case{"SleepDisabled\nx 1", false}})
        EXPECT_EQ(ClamshellPolicy::sleepDisabled(c.listing), c.on) << c.listing;
}

TEST(ClamshellPolicy, OffersAndRestoresOnlyWhenItShould) {
    EXPECT_TRUE(ClamshellPolicy::shouldOffer(true, true, false));
    EXPECT_FALSE(ClamshellPolicy::shouldOffer(true, false, false)) << "on the charger";
    EXPECT_FALSE(ClamshellPolicy::shouldOffer(false, true, false)) << "no television";
    EXPECT_FALSE(ClamshellPolicy::shouldOffer(true, true, true)) << "already on";

    EXPECT_FALSE(ClamshellPolicy::mustRestore(true, true, false, 11, 10));
    EXPECT_TRUE(ClamshellPolicy::mustRestore(true, true, false, 10, 10));
    EXPECT_TRUE(ClamshellPolicy::mustRestore(true, true, true, 100, 10)) << "quitting";
    EXPECT_TRUE(ClamshellPolicy::mustRestore(true, false, false, 100, 10)) << "no television";
    EXPECT_FALSE(ClamshellPolicy::mustRestore(false, false, true, 0, 10)) << "a setting made elsewhere";

    EXPECT_TRUE(ClamshellPolicy::needsSystemChange(true, true));
    EXPECT_FALSE(ClamshellPolicy::needsSystemChange(true, false)) << "already back: only the flag clears";
    EXPECT_FALSE(ClamshellPolicy::needsSystemChange(false, true));
}

}  // namespace
}  // namespace orlen
