/*
 * Checks the play colours against a hand-written table, then checks the gradients they produce,
 * both as sampled colours and as cairo patterns. The first test walks the table in step with
 * allCases(), so a row's position matters as much as its contents. Each row's Band and Letters
 * values pick the list of stops to compare with, which hues() builds forwards or reversed. The
 * gradient test leaves the table aside: it samples one shading inside and outside several
 * rectangles, then reads the stops back out of a cairo pattern. The tests share no state that
 * changes.
 */
#include <string>
#include <unordered_set>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "OrlenMarkKit/OrlenPlayColor.hpp"

using namespace orlen;
using qx::QXColor;
using qx::QXRect;

namespace {

// warm and cool stand for the same list of stops, brellinHues(); cool expects it reversed.
enum class Band { solid, spectrum, warm, cool };
enum class Letters { none, warm, cool };

struct Expected {
    OrlenPlayColor color;
    const char* raw;
    const char* title;
    // For a solid band this is the whole fill. For warm and cool it must also equal the first
    // stop, so reversing the band changes it from 0xFF4339 to 0x0A84FF. For the spectrum it is
    // compared with solid() alone.
    std::uint32_t solid;
    Band band;
    Letters letters;
};

// Rows are paired with allCases() by index, so they must keep its order. A new colour needs a row
// at the same position and a higher count at the end of the first test.
const Expected kTable[] = {
    {OrlenPlayColor::gold, "gold", "Gold", 0xC8A872, Band::solid, Letters::none},
    {OrlenPlayColor::teal, "teal", "Teal", 0x3FB8AF, Band::solid, Letters::none},
    {OrlenPlayColor::white, "white", "White", 0xF2F2F2, Band::solid, Letters::none},
    {OrlenPlayColor::purple, "purple", "Purple", 0x7C6CFF, Band::solid, Letters::none},
    {OrlenPlayColor::gray, "gray", "Gray", 0x9AA3B2, Band::solid, Letters::none},
    {OrlenPlayColor::orange, "orange", "Orange", 0xFF6B4A, Band::solid, Letters::none},
    {OrlenPlayColor::rainbow, "rainbow", "Rainbow", 0x4FB86A, Band::spectrum, Letters::none},
    {OrlenPlayColor::brellinReversed, "brellinReversed", "Brellin", 0x0A84FF, Band::cool, Letters::none},
    {OrlenPlayColor::brellin, "brellin", "Brellin, warm to cool", 0xFF4339, Band::warm, Letters::none},
    {OrlenPlayColor::brellinLettered, "brellinLettered", "Brellin, lettered", 0xFF4339, Band::warm, Letters::warm},
    {OrlenPlayColor::brellinLettersGoldPlay, "brellinLettersGoldPlay", "Brellin letters, gold play", 0xC8A872,
     Band::solid, Letters::warm},
    {OrlenPlayColor::brellinLettersWhitePlay, "brellinLettersWhitePlay", "Brellin letters, white play", 0xF2F2F2,
     Band::solid, Letters::warm},
    {OrlenPlayColor::brellinReversedLettered, "brellinReversedLettered", "Brellin reversed, lettered", 0x0A84FF,
     Band::cool, Letters::cool},
};

// Works on a copy, so reversing never touches the colours behind the span, and the result can be
// compared with a vector directly.
std::vector<QXColor> hues(std::span<const QXColor> s, bool reverse) {
    std::vector<QXColor> out(s.begin(), s.end());
    if (reverse) std::reverse(out.begin(), out.end());
    return out;
}

// The tolerance absorbs rounding from interpolation. `what` names the sampled point, because a
// failure is reported at a line in this helper and not at the caller's.
void expectNear(QXColor got, QXColor want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-9) << what;
    EXPECT_NEAR(got.g, want.g, 1e-9) << what;
    EXPECT_NEAR(got.b, want.b, 1e-9) << what;
    EXPECT_NEAR(got.a, want.a, 1e-9) << what;
}

TEST(OrlenPlayColor, ThirteenCasesInOrder) {
    const auto& all = OrlenPlayColor::allCases();
    // Must stop the test on a mismatch: the loop runs to all.size() and would read past the end of
    // kTable if the list were longer.
    ASSERT_EQ(all.size(), std::size(kTable));
    const QXRect rect{100, 40, 200, 60};
    std::unordered_set<OrlenPlayColor> distinct;
    for (size_t i = 0; i < all.size(); ++i) {
        const Expected& e = kTable[i];
        SCOPED_TRACE(e.raw);
        EXPECT_EQ(all[i], e.color);
        distinct.insert(all[i]);
        EXPECT_EQ(e.color.rawValue(), e.raw);
        EXPECT_EQ(e.color.id(), e.raw);
        EXPECT_EQ(e.color.title(), e.title);
        EXPECT_FALSE(e.color.detail().empty());
        EXPECT_EQ(e.color.solid(), QXColor::hex(e.solid));
        EXPECT_EQ(OrlenPlayColor::fromRaw(e.raw), e.color);

        const OrlenShading style = e.color.style(rect);
        switch (e.band) {
            case Band::solid:
                EXPECT_EQ(style, OrlenShading::solid(QXColor::hex(e.solid)));
                break;
            case Band::spectrum:
                EXPECT_EQ(style.colors, hues(OrlenPlayColor::spectrum(), false));
                break;
            case Band::warm:
            case Band::cool:
                EXPECT_EQ(style.colors, hues(OrlenPlayColor::brellinHues(), e.band == Band::cool));
                // The representative colour is the band's screen end.
                EXPECT_EQ(e.color.solid(), style.colors.front());
                break;
        }
        if (e.band != Band::solid) {
            // The gradient line runs along the rectangle's middle: x from 100 to 100 + 200 = 300,
            // y at 40 + 60 / 2 = 70.
            EXPECT_EQ(style.start, (qx::QXPoint{100, 70}));
            EXPECT_EQ(style.end, (qx::QXPoint{300, 70}));
        }
        if (e.letters == Letters::none)
            EXPECT_FALSE(e.color.letterColors());
        else
            EXPECT_EQ(e.color.letterColors(), hues(OrlenPlayColor::brellinHues(), e.letters == Letters::cool));
    }
    // Equal cases would collapse in the set, so a full count shows that all of them differ under
    // the type's own hash and equality.
    EXPECT_EQ(distinct.size(), 13u);
    EXPECT_EQ(OrlenPlayColor::shipped, OrlenPlayColor::gold);
    EXPECT_EQ(OrlenPlayColor::gold.detail(),
              "The shipped mark. The V5 \"Ember\" gold, which the artwork itself is drawn in.");
    EXPECT_EQ(OrlenPlayColor::brellinReversedLettered.detail(),
              "Brellin reversed in the band, and the letters reversed to follow it.");
    EXPECT_EQ(OrlenPlayColor::brellinHues().front(), QXColor::hex(0xFF4339));
    EXPECT_EQ(OrlenPlayColor::spectrum().back(), QXColor::hex(0x8B5FD6));
}

TEST(OrlenPlayColor, OnlyExactRawValuesDecode) {
    for (const char* raw : {"Gold", "GOLD", "gold ", " gold", "", "brellinreversed", "silver", "gold\n"})
        EXPECT_FALSE(OrlenPlayColor::fromRaw(raw)) << '"' << raw << '"';
    // The explicit length keeps the zero byte and the x in the view. Without it the text would end
    // at the zero byte and read as "gold", which does decode.
    EXPECT_FALSE(OrlenPlayColor::fromRaw(std::string_view("gold\0x", 6)));
}

TEST(OrlenPlayColor, GradientsSpanTheGivenRectangleOnly) {
    const std::span<const QXColor> warm = OrlenPlayColor::brellinHues();
    // One rectangle at the origin, one with a fractional width and one starting left of zero, so
    // the stops have to follow the rectangle's own edges.
    for (const QXRect& r : {QXRect{0, 0, 10, 2}, QXRect{251, 266, 412.55, 253}, QXRect{-40, 7, 1000, 400}}) {
        const OrlenShading s = OrlenPlayColor::brellin.style(r);
        // First colour at the left edge and before it, last at the right edge
        // and beyond, the middle stop halfway; no change from top to bottom.
        expectNear(s.colorAt({r.minX(), r.minY()}), warm[0], "left edge");
        expectNear(s.colorAt({r.minX() - 50, r.maxY()}), warm[0], "left of it");
        expectNear(s.colorAt({r.maxX(), r.midY()}), warm[4], "right edge");
        expectNear(s.colorAt({r.maxX() + 9, r.minY()}), warm[4], "right of it");
        expectNear(s.colorAt({r.midX(), r.minY()}), warm[2], "middle");
        expectNear(s.colorAt({r.minX() + r.width / 8, r.maxY()}), s.colorAt({r.minX() + r.width / 8, r.minY()}),
                   "vertical");
        // Five stops sit at 0, 1/4, 1/2, 3/4 and 1, so an eighth of the width is halfway between
        // the first two and each channel is their mean. For the 10-wide rectangle that is x =
        // 1.25.
        const QXColor eighth = s.colorAt({r.minX() + r.width / 8, r.midY()});
        expectNear(eighth, {(warm[0].r + warm[1].r) / 2, (warm[0].g + warm[1].g) / 2, (warm[0].b + warm[1].b) / 2, 1},
                   "between the first two stops");
    }

    // The cairo pattern carries the same stops, evenly spaced, left to right.
    const OrlenShading rainbow = OrlenPlayColor::rainbow.style({10, 20, 300, 40});
    auto pattern = rainbow.pattern();
    // On any other pattern type the next cairo call returns an error and leaves the four
    // coordinates unset.
    ASSERT_EQ(cairo_pattern_get_type(pattern.get()), CAIRO_PATTERN_TYPE_LINEAR);
    double x0, y0, x1, y1;
    cairo_pattern_get_linear_points(pattern.get(), &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(x1, 310);
    EXPECT_EQ(y0, 40);
    EXPECT_EQ(y1, 40);
    int count = 0;
    cairo_pattern_get_color_stop_count(pattern.get(), &count);
    // Six stops leave five gaps, which is why the offsets below are i / 5, for example 0.4 for
    // stop 2.
    ASSERT_EQ(count, 6);
    for (int i = 0; i < count; ++i) {
        double offset, r, g, b, a;
        cairo_pattern_get_color_stop_rgba(pattern.get(), i, &offset, &r, &g, &b, &a);
        EXPECT_NEAR(offset, i / 5.0, 1e-12);
        expectNear({r, g, b, a}, OrlenPlayColor::spectrum()[i], "stop " + std::to_string(i));
    }
    auto solid = OrlenPlayColor::teal.style({0, 0, 1, 1}).pattern();
    EXPECT_EQ(cairo_pattern_get_type(solid.get()), CAIRO_PATTERN_TYPE_SOLID);
}

}  // namespace
