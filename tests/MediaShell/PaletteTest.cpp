/*
 * Checks the two fixed palettes: their order and identity, the channel values of chosen colours,
 * and the foreground and background pairs that must stay readable. The contrast tests walk
 * Palette::all() and ask each palette for readablePairs(), where a pair carries its label, two
 * colours and minimum ratio, and then measure fg.contrast(bg). One test holds the pairs to their
 * minimums, while another pins exact ratios, so a colour change that is still legible can fail
 * here.
 */
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "MediaShell/Palette.hpp"

using orlen::Palette;
using orlen::RGB;

namespace {

// Rounds to the double nearest the two-decimal value, so the ratios below can be compared with
// EXPECT_EQ: 4.8437 becomes 484 / 100, the same double as the literal 4.84.
double round2(double v) { return std::round(v * 100) / 100; }

TEST(Palette, AllHoldsLightThenDark) {
    const auto& all = Palette::all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "light");
    EXPECT_EQ(all[1].name, "dark");
    EXPECT_EQ(all[0], Palette::light());
    EXPECT_EQ(all[1], Palette::dark());
    // The same instances on every access.
    EXPECT_EQ(&Palette::light(), &Palette::light());
    EXPECT_EQ(&Palette::forScheme(true), &Palette::dark());
    EXPECT_EQ(&Palette::forScheme(false), &Palette::light());
}

TEST(Palette, ColoursAreTheEightBitChannels) {
    const auto& l = Palette::light();
    const auto& d = Palette::dark();
    EXPECT_EQ(l.background, RGB(0xFBF7EE));
    // The top byte of the hex value is red: 0xFB is 251. Exact equality holds only if the channel
    // is stored as this same division by 255.
    EXPECT_EQ(l.background.r, 251 / 255.0);
    EXPECT_EQ(d.surface, RGB(0x1E2126));
    EXPECT_EQ(d.surface.b, 38 / 255.0);
    // The light progress track is the dark near-black, not a light tone.
    EXPECT_EQ(l.progressTrack, d.progressTrack);
    EXPECT_EQ(l.progressTrack, RGB(0x15171A));
    EXPECT_EQ(l.link, l.signedIn);
    EXPECT_EQ(d.successText, d.online);
    EXPECT_EQ(d.failureText, RGB(0xFF8A80));
}

TEST(Palette, ReadablePairsInOrder) {
    // Order matters: entry i is compared with pair i, and the indexes 4, 11 and 18 further down
    // rely on it too.
    const char* labels[] = {"primary on background", "primary on surface", "secondary on background",
                            "secondary on surface", "text on accent fill", "accent TEXT on background",
                            "accent fill on background", "link on background", "link on surface",
                            "online dot on surface", "offline dot on surface", "progress fill on its track",
                            "signed-in mark on surface", "success text on surface", "success text on background",
                            "warning text on surface", "warning text on background", "failure text on surface",
                            "failure text on background"};
    // Graphical marks need a ratio of 3.0, and labels not listed here count as text and need 4.5.
    const std::set<std::string> marks = {"accent fill on background", "online dot on surface",
                                         "offline dot on surface", "progress fill on its track",
                                         "signed-in mark on surface"};
    for (const Palette& p : Palette::all()) {
        auto pairs = p.readablePairs();
        // Must stop the test on a mismatch, since a longer list would read past the end of labels.
        ASSERT_EQ(pairs.size(), 19u);
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].label, labels[i]);
            EXPECT_EQ(pairs[i].min, marks.count(labels[i]) ? 3.0 : 4.5) << labels[i];
        }
        // Each pair takes its colours from the palette it was asked on.
        EXPECT_EQ(pairs[4].fg, p.onAccent);
        EXPECT_EQ(pairs[4].bg, p.accent);
        EXPECT_EQ(pairs[11].fg, p.progressFill);
        EXPECT_EQ(pairs[11].bg, p.progressTrack);
        EXPECT_EQ(pairs[18].fg, p.failureText);
        EXPECT_EQ(pairs[18].bg, p.background);
    }
}

TEST(Palette, EveryPairIsLegibleInBothPalettes) {
    for (const Palette& p : Palette::all())
        for (const auto& pair : p.readablePairs()) {
            double ratio = pair.fg.contrast(pair.bg);
            EXPECT_GE(ratio, pair.min) << p.name << ": " << pair.label << " " << ratio;
        }
}

TEST(Palette, ClosestPairsPinnedToTwoDecimals) {
    auto ratioOf = [](const Palette& p, const std::string& label) {
        for (const auto& pair : p.readablePairs())
            if (pair.label == label) return pair.fg.contrast(pair.bg);
        // An unknown label fails twice, here and through the 0 that no pinned ratio equals.
        ADD_FAILURE() << "no pair " << label;
        return 0.0;
    };
    // The pair nearest its minimum, per palette, among the text pairs.
    auto closestText = [](const Palette& p) {
        std::string label;
        double best = 1e9;
        for (const auto& pair : p.readablePairs()) {
            // Marks are skipped because their margin is taken from 3.0. Comparing with == is
            // sound, as 4.5 is exact in binary.
            if (pair.min != 4.5) continue;
            double margin = pair.fg.contrast(pair.bg) - pair.min;
            // On a tie the earlier pair stays, because the comparison is strict.
            if (margin < best) best = margin, label = pair.label;
        }
        return label;
    };
    EXPECT_EQ(closestText(Palette::light()), "link on background");
    EXPECT_EQ(closestText(Palette::dark()), "link on surface");
    EXPECT_EQ(round2(ratioOf(Palette::light(), "link on background")), 4.84);
    EXPECT_EQ(round2(ratioOf(Palette::dark(), "link on surface")), 4.96);
    EXPECT_EQ(round2(ratioOf(Palette::light(), "primary on background")), 15.04);
    EXPECT_EQ(round2(ratioOf(Palette::dark(), "primary on background")), 16.80);
}

}  // namespace
