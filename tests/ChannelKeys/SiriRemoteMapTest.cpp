#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "ChannelKeys/SiriRemoteMap.hpp"
#include "ChannelKeysSelftest/SiriRemoteMapSelftest.hpp"
#include "SiriRemoteUsages.hpp"

using namespace orlen;
using Button = SiriRemoteMap::Button;
using Gestures = SiriRemoteMap::Gestures;
using Timing = SiriRemoteMap::Timing;
using Instant = SiriRemoteMap::Instant;
using Buttons = std::vector<Button>;
using OptButton = std::optional<Button>;

namespace {
using namespace test::siri;
using test::hasLine;
constexpr Instant lowest = std::numeric_limits<Instant>::min();
constexpr Instant highest = std::numeric_limits<Instant>::max();
}  // namespace

TEST(SiriRemoteMap, SelftestHolds) { EXPECT_EQ(SiriRemoteMapSelftest::selftest(), std::vector<std::string>{}); }

TEST(SiriRemoteMap, SelftestNamesABrokenTiming) {
    struct Case {
        const char* name;
        Timing timing;
        const char* line;
    } cases[] = {
        {"no mirror window", {.mirrorWindow = 0}, "siri decoy: serial mirrors of Back gave 4 actions"},
        {"Back never long", {.longPress = 60'000'000}, "siri control: a held Back did not go Home"},
        {"no stuck cap", {.stuckAfter = 60'000'000}, "siri decoy: a stuck up kept repeating past the cap"},
        {"hardware repeat unpaced", {.holdRepeatDelay = 0}, "siri measured hold: expected 2 moves across 1.4 s of holding, got 3"},
        {"tick repeats too often", {.repeatEvery = 0}, "siri control: a held left gave 12 repeats in 1 s (expected 3 to 6)"},
    };
    for (auto& c : cases) {
        auto lines = SiriRemoteMapSelftest::selftest(c.timing);
        EXPECT_TRUE(hasLine(lines, c.line)) << c.name << ": " << testing::PrintToString(lines);
    }
}

TEST(SiriRemoteMap, ButtonsAndVerbs) {
    const char* raws[] = {"up", "down", "left", "right", "select", "back", "home"};
    ASSERT_EQ(SiriRemoteMap::allButtons().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        Button b = SiriRemoteMap::allButtons()[i];
        EXPECT_EQ(SiriRemoteMap::rawValue(b), raws[i]);
        EXPECT_EQ(SiriRemoteMap::navVerb(b), raws[i]);
        EXPECT_EQ(SiriRemoteMap::buttonFromRaw(raws[i]), b);
        EXPECT_EQ(SiriRemoteMap::repeats(b), i < 4) << raws[i];
    }
    for (const char* other : {"Left", "", "up ", "menu"}) EXPECT_FALSE(SiriRemoteMap::buttonFromRaw(other)) << other;
}

TEST(SiriRemoteMap, UsageTable) {
    struct Row {
        std::int64_t page, usage;
        OptButton want;
    } rows[] = {
        {desktop, 0x80, Button::select},  {desktop, 0x86, Button::back},   {consumer, 0x40, Button::back},
        {consumer, 0x41, Button::select}, {consumer, 0x42, Button::up},    {consumer, 0x43, Button::down},
        {consumer, 0x44, Button::left},   {consumer, 0x45, Button::right}, {consumer, 0x60, Button::home},
        {consumer, 0x80, Button::select}, {consumer, 0x223, Button::home}, {consumer, 0x224, Button::back},
        // Volume, power, play/pause, a vendor page, the right usage on the wrong page.
        {consumer, 0xE9, {}}, {consumer, 0xEA, {}}, {consumer, 0x30, {}}, {consumer, 0xCD, {}},
        {0xFF00, 0x01, {}}, {desktop, 0x42, {}}, {consumer, 0x86, {}},
        // Nothing is cut to 16 bits.
        {consumer, 0x10042, {}}, {0x1000C, 0x42, {}}, {consumer + (1LL << 32), 0x42, {}}, {-consumer, 0x42, {}},
    };
    for (auto& r : rows)
        EXPECT_EQ(SiriRemoteMap::button(r.page, r.usage), r.want) << std::hex << r.page << ":" << r.usage;
}

TEST(SiriRemoteMap, AnUnmappedReportChangesNothing) {
    Gestures g;
    g.event(consumer, menuDown, 1, t0);
    g.event(desktop, appMenu, 1, t0 + 10'000);
    g.event(consumer, menuDown, 0, t0 + 50'000);
    const Gestures before = g;
    for (auto [page, usage] : {std::pair{consumer, 0xE9LL}, {consumer, 0x30LL}, {0xFF00LL, 0x43LL}})
        for (std::int64_t value : {1, 0}) EXPECT_FALSE(g.event(page, usage, value, t0 + 60'000));
    EXPECT_EQ(g, before);
}

// Each row runs presses (+), releases (-) and ticks (t) of one button on a
// fresh state and lists every button that came out.
TEST(SiriRemoteMap, Boundaries) {
    struct Step {
        char kind;  // '+', '-', 't'
        std::int64_t usage;
        Instant us;
        std::int64_t value = 1;  // of a press
    };
    struct Case {
        const char* name;
        std::int64_t page;
        std::vector<Step> steps;
        Buttons want;
    } cases[] = {
        // A press exactly `hardwareRepeatGap` after the release continues the run
        // (and, inside 0.8 s of its first press, gives nothing); a microsecond later it is fresh.
        {"press at the repeat gap", consumer, {{'+', menuDown, 0}, {'-', menuDown, 50'000}, {'+', menuDown, 170'000}}, {Button::down}},
        {"press past the repeat gap", consumer, {{'+', menuDown, 0}, {'-', menuDown, 50'000}, {'+', menuDown, 170'001}}, {Button::down, Button::down}},
        {"second tap 0.25 s after the release", consumer, {{'+', menuDown, 0}, {'-', menuDown, 50'000}, {'+', menuDown, 300'000}}, {Button::down, Button::down}},
        // A run acts again once 0.8 s have passed since its first press.
        {"run at the hold delay", consumer,
         {{'+', menuDown, 0}, {'-', menuDown, 700'000}, {'+', menuDown, 800'000}}, {Button::down, Button::down}},
        {"run just short of the hold delay", consumer,
         {{'+', menuDown, 0}, {'-', menuDown, 700'000}, {'+', menuDown, 799'999}}, {Button::down}},
        // Centre and Home follow the run rules too.
        {"select in a run", desktop, {{'+', centre, 0}, {'-', centre, 50'000}, {'+', centre, 100'000}}, {Button::select}},
        // Back reads Home once held `longPress` or longer.
        {"Back held exactly 0.8 s", desktop, {{'+', appMenu, 0}, {'-', appMenu, 800'000}}, {Button::home}},
        {"Back held just short", desktop, {{'+', appMenu, 0}, {'-', appMenu, 799'999}}, {Button::back}},
        // A Back release `mirrorWindow` after the last acting one is not a duplicate.
        {"Back release at the mirror window", desktop,
         {{'+', appMenu, 0}, {'-', appMenu, 10'000}, {'+', appMenu, 85'000}, {'-', appMenu, 90'000}}, {Button::back, Button::back}},
        {"Back release inside the mirror window", desktop,
         {{'+', appMenu, 0}, {'-', appMenu, 10'000}, {'+', appMenu, 85'000}, {'-', appMenu, 89'999}}, {Button::back}},
        // The first tick repeat comes `repeatDelay` after the press, then every `repeatEvery`.
        {"tick repeat timing", consumer,
         {{'+', menuUp, 0}, {'t', 0, 449'999}, {'t', 0, 450'000}, {'t', 0, 569'999}, {'t', 0, 570'000}},
         {Button::up, Button::up, Button::up}},
        // The stuck cap releases at exactly `stuckAfter`, before any repeat.
        {"stuck cap boundary", consumer,
         {{'+', menuUp, 0}, {'t', 0, 7'999'999}, {'t', 0, 8'000'000}, {'t', 0, 8'500'000}},
         {Button::up, Button::up}},
        // A release stamped before its press still reads as a short Back.
        {"release before its press", desktop, {{'+', appMenu, 5'000'000}, {'-', appMenu, 0}}, {Button::back}},
        // Any non-zero value is a press.
        {"negative value presses", consumer, {{'-', menuLeft, 0}, {'+', menuLeft, 1'000'000, -1}}, {Button::left}},
    };
    for (auto& c : cases) {
        Gestures g;
        Buttons got;
        for (auto& s : c.steps) {
            if (s.kind == 't') {
                auto r = g.tick(t0 + s.us);
                got.insert(got.end(), r.begin(), r.end());
            } else if (auto b = g.event(c.page, s.usage, s.kind == '+' ? s.value : 0, t0 + s.us)) {
                got.push_back(*b);
            }
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(SiriRemoteMap, MirrorWindowBoundary) {
    // Exactly `mirrorWindow` after the last accepted press: a new press.
    Gestures g;
    g.event(consumer, menuUp, 1, t0);
    g.event(consumer, menuUp, 0, t0 + 10'000);
    g.event(consumer, menuUp, 1, t0 + 80'000);
    EXPECT_EQ(g.lastPress.at(Button::up), t0 + 80'000);
    EXPECT_EQ(g.downSince.at(Button::up), t0 + 80'000);
    // A microsecond less: the duplicate is held from the real press.
    Gestures d;
    d.event(consumer, menuUp, 1, t0);
    d.event(consumer, menuUp, 0, t0 + 10'000);
    d.event(consumer, menuUp, 1, t0 + 79'999);
    EXPECT_EQ(d.lastPress.at(Button::up), t0);
    EXPECT_EQ(d.downSince.at(Button::up), t0);
}

TEST(SiriRemoteMap, HeldArrowsRepeatInRawValueOrder) {
    Gestures g;
    for (auto usage : {menuUp, menuRight, menuLeft, menuDown}) g.event(consumer, usage, 1, t0);
    g.event(desktop, centre, 1, t0);
    EXPECT_EQ(g.tick(t0 + 450'000), (Buttons{Button::down, Button::left, Button::right, Button::up}));
    EXPECT_TRUE(g.holding());
    // The cap releases everything held at once, the centre included.
    EXPECT_TRUE(g.tick(t0 + 8'000'000).empty());
    EXPECT_FALSE(g.anyDown());
    EXPECT_FALSE(g.lastRelease.contains(Button::up));
}

TEST(SiriRemoteMap, HoldingReadsOnlyArrows) {
    Gestures g;
    g.event(desktop, centre, 1, t0);
    EXPECT_TRUE(g.anyDown());
    EXPECT_FALSE(g.holding());
    g.event(desktop, centre, 0, t0 + 100);
    EXPECT_FALSE(g.anyDown());
}

TEST(SiriRemoteMap, InstantsNearTheLimits) {
    // The last press lies far in the past (a difference beyond 64 bits): a
    // wrapped subtraction would read it as a duplicate of a press 6 µs later.
    Gestures g;
    EXPECT_EQ(g.event(consumer, menuUp, 1, lowest + 5), Button::up);
    g.event(consumer, menuUp, 0, lowest + 10);
    EXPECT_EQ(g.event(consumer, menuUp, 1, highest - 1), Button::up);
    EXPECT_EQ(g.downSince.at(Button::up), highest - 1);

    // The stuck cap across the whole range.
    Gestures s;
    s.event(consumer, menuLeft, 1, lowest + 1);
    EXPECT_TRUE(s.tick(highest).empty());
    EXPECT_FALSE(s.anyDown());

    // A Back held across the range reads Home; one released across it backwards reads back.
    Gestures longBack;
    longBack.event(desktop, appMenu, 1, lowest);
    EXPECT_EQ(longBack.event(desktop, appMenu, 0, highest), Button::home);
    Gestures backwards;
    backwards.event(desktop, appMenu, 1, highest);
    EXPECT_EQ(backwards.event(desktop, appMenu, 0, lowest), Button::back);

    // A tick long before the press neither caps nor repeats.
    Gestures early;
    early.event(consumer, menuDown, 1, highest);
    EXPECT_TRUE(early.tick(lowest).empty());
    EXPECT_TRUE(early.anyDown());

    EXPECT_EQ(SiriRemoteMap::elapsed(lowest, highest), highest);
    EXPECT_EQ(SiriRemoteMap::elapsed(highest, lowest), lowest);
    EXPECT_EQ(SiriRemoteMap::elapsed(highest - 3, highest), 3);
}
