// The display verdicts beyond their self-test: the reading's bounds and order,
// the raw values, the choice of decoy and the summary's rows.
#include <gtest/gtest.h>

#include "ChannelKeys/DisplayVerdict.hpp"
#include "ChannelKeysSelftest/DisplayVerdictSelftest.hpp"

namespace orlen {
namespace {

using R = DisplayVerdict::Reading;
using Row = DisplayVerdict::LegRow;

std::string conclusionOf(const std::vector<Row>& legs, const std::string& channel) {
    for (const auto& r : DisplayVerdict::summarise(legs))
        if (r.channel == channel) return r.conclusion;
    return "(no row)";
}

TEST(DisplayVerdict, SelftestPasses) { EXPECT_EQ(DisplayVerdictSelftest::selftest(), std::vector<std::string>{}); }

TEST(DisplayVerdict, ReadingsAtTheirBounds) {
    struct Case {
        bool placed, visible, video;
        int frames;
        double t;
        R expected;
    };
    for (const Case& c : std::vector<Case>{
             {true, true, true, 0, 0.4, R::stalled},
             {true, true, true, 0, 0.41, R::playing},
             {true, true, true, 1, 0.0, R::playing},
             {true, true, true, 0, 0.5, R::playing},
             {true, true, true, 0, 0.3, R::stalled},
             {true, true, true, 0, -3.0, R::stalled},
             {false, true, true, 50, 5.0, R::notPlaced},  // played, but on the wrong screen
             {false, false, false, 0, 0, R::notPlaced},
             {true, false, false, 0, 0, R::occluded},      // occluded whatever the video says
             {true, false, true, 30, 2.0, R::occluded},
             {true, true, false, 0, 0, R::noVideo},
         })
        EXPECT_EQ(DisplayVerdict::read(c.placed, c.visible, c.video, c.frames, c.t), c.expected)
            << c.placed << c.visible << c.video << " " << c.frames << " " << c.t;
}

TEST(DisplayVerdict, RawValuesReadBackExactly) {
    for (R r : {R::playing, R::stalled, R::noVideo, R::notPlaced, R::occluded})
        EXPECT_EQ(DisplayVerdict::reading(DisplayVerdict::rawValue(r)), r);
    EXPECT_EQ(DisplayVerdict::rawValue(R::noVideo), "NO VIDEO");
    for (const char* other : {"playing", "NOT MEASURED", "", "PLAYING "})
        EXPECT_EQ(DisplayVerdict::reading(other), std::nullopt) << other;
    EXPECT_TRUE(DisplayVerdict::isAboutTheDisplay(R::stalled));
    EXPECT_FALSE(DisplayVerdict::isAboutTheDisplay(R::noVideo));
}

TEST(DisplayVerdict, ConclusionsNameTheLegThatFailed) {
    EXPECT_EQ(DisplayVerdict::conclude(R::noVideo, R::playing, R::playing), "NOT MEASURED (subject leg: NO VIDEO)");
    EXPECT_EQ(DisplayVerdict::conclude(R::stalled, R::notPlaced, std::nullopt),
              "NOT MEASURED (control leg: NOT PLACED)");
    EXPECT_EQ(DisplayVerdict::conclude(R::stalled, R::playing, R::occluded),
              "REFUSES ON THE EXTERNAL DISPLAY, cause unseparated (no DRM-free decoy ran)");
}

TEST(DisplayVerdict, SummaryRowsAndDecoys) {
    // Only the second channel has an unprotected external leg that plays: it
    // is the decoy of the first and the third.
    std::vector<Row> three{{"a", true, true, R::stalled}, {"a", false, true, R::playing},
                           {"b", true, false, R::stalled}, {"b", true, false, R::playing},
                           {"c", true, true, R::stalled}, {"c", false, false, R::playing}};
    auto rows = DisplayVerdict::summarise(three);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].channel, "a");
    EXPECT_EQ(rows[2].channel, "c");
    EXPECT_NE(rows[0].conclusion.find("REFUSES ON THE EXTERNAL DISPLAY (DRM-free"), std::string::npos);
    // The built-in leg's drm flag is not consulted.
    EXPECT_EQ(rows[2].conclusion, rows[0].conclusion);
    // Only the first external leg of a channel decides; it stalled.
    EXPECT_EQ(rows[1].conclusion, "NO PROTECTED CONTENT REACHED, and it was STALLED on the external display.");

    // The only unprotected external leg is the channel under study's own: no decoy.
    EXPECT_EQ(conclusionOf({{"n", true, true, R::stalled}, {"n", true, false, R::playing}, {"n", false, true, R::playing}},
                           "n"),
              "REFUSES ON THE EXTERNAL DISPLAY, cause unseparated (no DRM-free decoy ran)");
    EXPECT_EQ(conclusionOf({{"n", false, true, R::playing}}, "n"), "NOT MEASURED (no external leg ran)");
    EXPECT_EQ(conclusionOf({{"n", true, true, R::occluded}}, "n"),
              "NOT MEASURED (no built-in control ran, and the external leg did not play)");
    EXPECT_EQ(conclusionOf({{"n", true, true, R::playing}}, "n"), "PROTECTED PLAYBACK SURVIVES THE EXTERNAL DISPLAY");
    // Unprotected external legs never read as surviving, whatever the built-in one did.
    for (R builtin : {R::playing, R::stalled, R::occluded})
        EXPECT_EQ(conclusionOf({{"y", false, true, builtin}, {"y", true, false, R::playing}}, "y").rfind(
                      "NO PROTECTED CONTENT REACHED", 0),
                  0u);
    EXPECT_TRUE(DisplayVerdict::summarise({}).empty());
}

}  // namespace
}  // namespace orlen
