// The lid-closed setting's rules: its reading from a listing, when to offer
// it, when to put it back and when that needs a system change.
#include <gtest/gtest.h>

#include "ChannelKeys/ClamshellPolicy.hpp"
#include "ChannelKeysSelftest/ClamshellPolicySelftest.hpp"

#include <cmath>

namespace orlen {
namespace {

// An empty list means no rule failed; otherwise the failures are printed.
TEST(ClamshellPolicy, SelftestHolds) { EXPECT_EQ(ClamshellPolicySelftest::selftest(), std::vector<std::string>{}); }

TEST(ClamshellPolicy, ReadsTheFirstWholeWordAndOnlyTheValueOne) {
    struct Case {
        const char* listing;
        bool on;
    };
    // The value is compared as text, so "01" is not "1". The first SleepDisabled line decides even
    // if a later one says 1, and a value on the next line does not count. The colon makes
    // "SleepDisabled:" a different word. A carriage return with line feed and the Unicode line
    // separator, written as bytes, both end a line.
    for (const auto& c : {Case{"sleepdisabled 1", true}, Case{"SLEEPDISABLED\t1", true}, Case{"SleepDisabled 01", false},
                          Case{"SleepDisabled 2", false}, Case{"SleepDisabled on", false},
                          Case{"SleepDisabled: 1", false}, Case{"SleepDisabled 0\nSleepDisabled 1", false},
                          Case{"standby 1\r\nSleepDisabled 1", true}, Case{"a 0\xE2\x80\xA8SleepDisabled 1", true},
                          Case{"SleepDisabled\nx 1", false}})
        EXPECT_EQ(ClamshellPolicy::sleepDisabled(c.listing), c.on) << c.listing;
}

TEST(ClamshellPolicy, OffersAndRestoresOnlyWhenItShould) {
    // The arguments are television attached, on battery and already on; an offer needs the first
    // two and not the third.
    EXPECT_TRUE(ClamshellPolicy::shouldOffer(true, true, false));
    EXPECT_FALSE(ClamshellPolicy::shouldOffer(true, false, false)) << "on the charger";
    EXPECT_FALSE(ClamshellPolicy::shouldOffer(false, true, false)) << "no television";
    EXPECT_FALSE(ClamshellPolicy::shouldOffer(true, true, true)) << "already on";

    // The last two numbers are the battery charge and its floor. At 11 against 10 the setting
    // stays, and at 10 it is put back, so reaching the floor is enough.
    EXPECT_FALSE(ClamshellPolicy::mustRestore(true, true, false, 11, 10));
    EXPECT_TRUE(ClamshellPolicy::mustRestore(true, true, false, 10, 10));
    EXPECT_TRUE(ClamshellPolicy::mustRestore(true, true, true, 100, 10)) << "quitting";
    EXPECT_TRUE(ClamshellPolicy::mustRestore(true, false, false, 100, 10)) << "no television";
    // The first argument says whether the setting was made here. When it is false, quitting, a
    // missing television and an empty battery together still do not undo it.
    EXPECT_FALSE(ClamshellPolicy::mustRestore(false, false, true, 0, 10)) << "a setting made elsewhere";

    EXPECT_TRUE(ClamshellPolicy::needsSystemChange(true, true));
    EXPECT_FALSE(ClamshellPolicy::needsSystemChange(true, false)) << "already back: only the flag clears";
    EXPECT_FALSE(ClamshellPolicy::needsSystemChange(false, true));
}

TEST(ClamshellPolicy, FactsNameAnotherHolderFirstThenADockedLid) {
    using H = ClamshellPolicy::Holder;
    // Holders are told apart by process number; a hold with this number is the application's own
    // and is not reported.
    const unsigned self = 40;
    struct Case {
        std::vector<H> holders;
        const char* lid;
        const char* docked;
        std::optional<std::string> line;
    };
    const std::string holds = "Right now GNOME Power already holds the lid switch.";
    const std::string docked = "With a television attached, this computer already ignores the lid (docked).";
    // A holder's first field is a colon-separated list, matched by whole items, so
    // "sleep:handle-lid-switch" counts and "handle-lid-switch-ish" does not. The third row has
    // both a holder and a docked lid and expects the holder. With no holder, "ignore" in either
    // lid setting is enough for the docked line.
    for (const auto& c : std::vector<Case>{
             {{}, "suspend", "suspend", std::nullopt},
             {{{"handle-lid-switch", "GNOME Power", "block", 7}}, "suspend", "suspend", holds},
             {{{"sleep:handle-lid-switch", "GNOME Power", "block", 7}}, "suspend", "ignore", holds},
             {{{"handle-lid-switch", "", "block", 7}}, "suspend", "suspend",
              "Right now another program already holds the lid switch."},
             // Our own hold, a delay, another lock and a name that only contains the word are no facts.
             {{{"handle-lid-switch", "Orlen Player", "block", self},
               {"handle-lid-switch", "x", "delay", 7},
               {"sleep", "x", "block", 7},
               {"handle-lid-switch-ish", "x", "block", 7}},
              "suspend", "suspend", std::nullopt},
             {{}, "suspend", "ignore", docked},
             {{}, "ignore", "suspend", docked},
         })
        EXPECT_EQ(ClamshellPolicy::factsLine(c.holders, self, c.lid, c.docked), c.line)
            << (c.holders.empty() ? "" : c.holders[0].what) << " " << c.lid << " " << c.docked;
}

TEST(ClamshellPolicy, TheCostIsTheLiveDrainOnlyWhileTheTelevisionRunsOnBattery) {
    const std::string general = "How long the battery lasts depends on the computer and the television.";
    // Hours from full are 100 divided by the hourly drain: 100 / 15.8 is 6.33, shown as 6.3. A
    // whole number such as 25 still gets its decimal, as 25.0% and 4.0 hours.
    EXPECT_EQ(ClamshellPolicy::costSentence(true, true, 15.8),
              "Right now this computer uses 15.8% of its battery an hour, so about 6.3 hours from full.");
    EXPECT_EQ(ClamshellPolicy::costSentence(true, true, 25),
              "Right now this computer uses 25.0% of its battery an hour, so about 4.0 hours from full.");
    EXPECT_EQ(ClamshellPolicy::costSentence(false, true, 15.8), general) << "no television";
    EXPECT_EQ(ClamshellPolicy::costSentence(true, false, 15.8), general) << "on the charger";
    // A drain of 0.04 would be shown as 0.0% with 2500 hours, so it falls back to the general
    // sentence along with zero, negative and not-a-number readings.
    for (double unknown : {0.0, 0.04, -3.0, std::nan("")})
        EXPECT_EQ(ClamshellPolicy::costSentence(true, true, unknown), general) << unknown;
    EXPECT_EQ(ClamshellPolicy::costSentence(true, true, std::nullopt), general);
}

}  // namespace
}  // namespace orlen
