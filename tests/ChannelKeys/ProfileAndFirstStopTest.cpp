// The profile-picker rules and the remote's first stop on a channel page:
// their self-tests, and the edges the self-tests leave out.
#include <gtest/gtest.h>

#include "ChannelKeys/ChannelNavHints.hpp"
#include "ChannelKeysSelftest/ChannelNavHintsSelftest.hpp"
#include "ChannelKeys/ProfilePicker.hpp"
#include "ChannelKeysSelftest/ProfilePickerSelftest.hpp"
#include "ChannelKeysSelftest/RemoteNavPolicySelftest.hpp"

using namespace orlen;

namespace {
using HintsItem = RemoteNavPolicy::Item;
HintsItem card(int id, const char* label, const char* kind, double x, double y, double w, double h,
               bool actionable = true, const char* row = "") {
    return {{id, x, y, w, h, label}, kind, actionable, row};
}
std::optional<int> firstStopID(const std::vector<HintsItem>& items) {
    auto t = ChannelNavHints::firstStop(items);
    return t ? std::optional<int>(t->id) : std::nullopt;
}
}  // namespace

TEST(ProfileAndFirstStop, SelftestsHold) {
    EXPECT_EQ(ProfilePickerSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(ChannelNavHintsSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(RemoteNavPolicySelftest::selftest(), std::vector<std::string>{});
}

TEST(ProfileAndFirstStop, AdministrativeLabelsArePrefixesOfTheTrimmedLowerCase) {
    struct Case {
        const char* label;
        bool administrative;
    };
    const Case cases[] = {
        {"Donegal", true},              // begins with "done"
        {"Sign out of all devices", true},
        {"  \n MANAGE PROFILES\t", true},
        {"\u00a0Who's watching?", true},  // a no-break space is white space
        {"Who\u2019s watching?", false},  // only the plain apostrophe is in the table
        {"Kids", false},
        {"Ben", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ProfilePicker::isAdministrative(c.label), c.administrative) << c.label;
}

TEST(ProfileAndFirstStop, NamesAndChoice) {
    struct Case {
        const char* label;
        const char* name;
        bool named;
    };
    const Case cases[] = {
        {"Ben\u2019s profile", "Ben", true},
        {"Ben profile", "ben", true},
        {"BEN's profile. Select this profile.", "Ben", true},
        {"\u00c9LODIE", "\u00e9lodie", true},  // full Unicode lower case
        {"Ben's profile profile", "Ben", false},  // one ending at most
        {"Bens", "Ben", false},
        {"Ben Smith", "Ben", false},
        {"Ben's watchlist", "Ben", false},
        {" ", "Ben", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ProfilePicker::names(c.label, c.name), c.named) << c.label;

    // Returned as the page shows it.
    EXPECT_EQ(ProfilePicker::choose({"Anna", " Ben \n"}, {"Ben", "Anna"}), " Ben \n");
    // Priority over page order; a profile named like a control is never pressed.
    EXPECT_EQ(ProfilePicker::choose({"Done", "Anna"}, {"Done", "Anna"}), "Anna");
    EXPECT_EQ(ProfilePicker::choose({"Anna", "Ben"}, {}), std::nullopt);
    EXPECT_TRUE(ProfilePicker::defaultPreference().empty());
}

TEST(ProfileAndFirstStop, WhatMakesAPicker) {
    struct Case {
        std::vector<std::string> labels;
        bool picker;
    };
    const Case cases[] = {
        // "Who's watching?" is administrative, yet it makes the page ask.
        {{"Who's watching?", "Anna", "Ben"}, true},
        {{"Who\u2019s watching", "Anna", "Ben"}, false},
        {{"Manage Profiles", "Anna", "Ben"}, true},
        {{"Sign out", "Anna", "Ben"}, false},  // administrative, but no "profile": neither asks nor manages
        {{"Who is watching?", "Anna", "   "}, false},
        {{"Who is watching?", "Anna", "\n"}, true},  // line breaks are not trimmed for the count
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ProfilePicker::looksLikePicker(c.labels), c.picker) << testing::PrintToString(c.labels);
}

TEST(ProfileAndFirstStop, FirstStopEdges) {
    // A primary label with a separator is a Play control; "Playlist" is not.
    EXPECT_EQ(firstStopID({card(1, "Card", "content", 40, 300, 240, 140), card(2, "Play: Pilot", "other", 60, 900, 120, 44)}), 2);
    EXPECT_EQ(firstStopID({card(1, "Card", "content", 40, 300, 240, 140), card(2, "Playlist", "other", 60, 10, 120, 44)}), 1);
    EXPECT_EQ(firstStopID({card(1, " RESUME, S2 E3 ", "other", 60, 900, 120, 44), card(2, "Play", "other", 0, 0, 10, 10)}), 1);
    // Primary labels in chrome are furniture; kinds are compared exactly.
    EXPECT_EQ(firstStopID({card(1, "Play", "chrome", 0, 0, 10, 10), card(2, "Card", "content", 40, 300, 240, 140)}), 2);
    EXPECT_EQ(firstStopID({card(1, "Card", "Content", 0, 0, 240, 140), card(2, "Play", "Menu", 40, 300, 120, 44)}), 2);
    // A heading that merely contains "continue" makes a resume row.
    EXPECT_EQ(firstStopID({card(1, "A", "content", 40, 300, 240, 140, true, "Trending"),
                           card(2, "B", "content", 40, 700, 240, 140, false, "Continue with Maya")}), 2);
    EXPECT_TRUE(ChannelNavHints::isResumeRow("Up Next for you"));
    EXPECT_FALSE(ChannelNavHints::isResumeRow(""));
    // Equal places: the earlier in the list.
    EXPECT_EQ(firstStopID({card(7, "A", "content", 40, 300, 240, 140), card(8, "B", "content", 40, 300, 240, 140)}), 7);
    // A top card 200 high widens the band to 100: 90 lower and further left wins;
    // 24 is the band of shorter cards, its edge inside.
    EXPECT_EQ(firstStopID({card(1, "tall", "content", 400, 300, 240, 200), card(2, "low", "content", 40, 390, 240, 140)}), 2);
    EXPECT_EQ(firstStopID({card(1, "top", "content", 400, 300, 240, 40), card(2, "edge", "content", 40, 324, 240, 40)}), 2);
    EXPECT_EQ(firstStopID({card(1, "top", "content", 400, 300, 240, 40), card(2, "out", "content", 40, 324.5, 240, 40)}), 1);
}

TEST(ProfileAndFirstStop, TrackpadHome) {
    const std::vector<HintsItem> page{card(3, "A", "content", 40, 300, 240, 140), card(4, "ringed", "content", 300, 300, 0, 140)};
    // The ringed item has no width: no home, though other cards exist.
    EXPECT_EQ(ChannelNavHints::trackpadHome(page, 4), std::nullopt);
    EXPECT_EQ(ChannelNavHints::trackpadHome(page, 99), (ChannelNavHints::Point{160, 370}));
    EXPECT_EQ(ChannelNavHints::trackpadHome({card(5, "flat", "content", 0, 0, 10, -1)}, -1), std::nullopt);
}
