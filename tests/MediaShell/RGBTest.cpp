#include <cmath>
#include <cstdint>

#include <gdkmm/rgba.h>
#include <gtest/gtest.h>

#include "MediaShell/RGB.hpp"

using orlen::RGB;

namespace {

struct HexCase {
    std::uint32_t value;
    double r, g, b;
};

TEST(RGB, HexIgnoresTheTopByte) {
    const HexCase cases[] = {
        {0xFF000000u, 0, 0, 0},
        {0x00FF8040u, 1, 128 / 255.0, 64 / 255.0},
        {0xABFF8040u, 1, 128 / 255.0, 64 / 255.0},
        {0xFFFF8040u, 1, 128 / 255.0, 64 / 255.0},
        {0x00FFFFFFu, 1, 1, 1},
        {0x7F010203u, 1 / 255.0, 2 / 255.0, 3 / 255.0},
    };
    for (const auto& c : cases) {
        RGB rgb(c.value);
        EXPECT_EQ(rgb.r, c.r) << std::hex << c.value;
        EXPECT_EQ(rgb.g, c.g) << std::hex << c.value;
        EXPECT_EQ(rgb.b, c.b) << std::hex << c.value;
    }
    EXPECT_EQ(RGB(0xFFFF8040u), RGB(0x00FF8040u));
    EXPECT_NE(RGB(0xFF8040u), RGB(0xFF8041u));
}

TEST(RGB, ComponentsAreClampedOneByOne) {
    struct Case {
        double in[3];
        double out[3];
    };
    const Case cases[] = {
        {{-0.2, 1.4, 0.5}, {0, 1, 0.5}},
        {{0, 1, 0.25}, {0, 1, 0.25}},
        {{-0.0, 1.0000001, 1e-9}, {0, 1, 1e-9}},
        {{-1e300, 1e300, 0.999}, {0, 1, 0.999}},
        // Not a number has no place in a colour: it reads as 0.
        {{std::nan(""), 0.5, 0.5}, {0, 0.5, 0.5}},
    };
    for (const auto& c : cases) {
        RGB rgb = RGB::components(c.in[0], c.in[1], c.in[2]);
        EXPECT_EQ(rgb.r, c.out[0]);
        EXPECT_EQ(rgb.g, c.out[1]);
        EXPECT_EQ(rgb.b, c.out[2]);
    }
    // The stored fields themselves are not clamped on assignment.
    RGB free;
    free.r = 2;
    EXPECT_EQ(free.r, 2);
}

TEST(RGB, LuminanceAndContrast) {
    const RGB white(0xFFFFFF), black(0x000000);
    EXPECT_DOUBLE_EQ(white.luminance(), 1.0);
    EXPECT_DOUBLE_EQ(black.luminance(), 0.0);
    EXPECT_DOUBLE_EQ(black.contrast(white), 21.0);
    EXPECT_DOUBLE_EQ(white.contrast(black), 21.0);
    for (std::uint32_t v : {0x000000u, 0x808080u, 0xFBF7EEu, 0x123456u, 0xFFFFFFu})
        EXPECT_DOUBLE_EQ(RGB(v).contrast(RGB(v)), 1.0) << std::hex << v;
    // Symmetric for unlike colours too.
    EXPECT_DOUBLE_EQ(RGB(0x8C6708).contrast(RGB(0xFBF7EE)), RGB(0xFBF7EE).contrast(RGB(0x8C6708)));
    // Pure channels weigh by their coefficients.
    EXPECT_DOUBLE_EQ(RGB(0xFF0000).luminance(), 0.2126);
    EXPECT_DOUBLE_EQ(RGB(0x00FF00).luminance(), 0.7152);
    EXPECT_DOUBLE_EQ(RGB(0x0000FF).luminance(), 0.0722);
}

TEST(RGB, LinearisationThresholdIs003928) {
    // Exactly at the threshold: the linear branch.
    EXPECT_DOUBLE_EQ(RGB::linearise(0.03928), 0.03928 / 12.92);
    EXPECT_DOUBLE_EQ(RGB::components(0.03928, 0.03928, 0.03928).luminance(), 0.03928 / 12.92);
    // Between 0.03928 and 0.04045 the power branch already applies, which the
    // 0.04045 rule would not use.
    double c = 0.04;
    EXPECT_DOUBLE_EQ(RGB::linearise(c), std::pow((c + 0.055) / 1.055, 2.4));
    EXPECT_NE(RGB::linearise(c), c / 12.92);
    // The two branches meet closely at the threshold, so the curve does not jump.
    EXPECT_NEAR(RGB::linearise(0.03928), RGB::linearise(0.0392801), 1e-6);
}

TEST(RGB, CssHexRoundTrips) {
    for (std::uint32_t v : {0x000000u, 0xFBF7EEu, 0x8C6708u, 0xFFFFFFu, 0x0A0B0Cu}) {
        char want[8];
        snprintf(want, sizeof want, "#%06X", v);
        EXPECT_EQ(RGB(v).cssHex(), want);
    }
    EXPECT_EQ(RGB::components(0.5, -1, 2).cssHex(), "#8000FF");
    RGB outside;
    outside.r = 3;  // fields set by hand may leave the range; the text does not
    EXPECT_EQ(outside.cssHex(), "#FF0000");
}

TEST(RGB, DisplayColorIsOpaqueSRGB) {
    RGB c(0x8C6708);
    Gdk::RGBA shown = c.displayColor();
    EXPECT_FLOAT_EQ(shown.get_red(), static_cast<float>(140 / 255.0));
    EXPECT_FLOAT_EQ(shown.get_green(), static_cast<float>(103 / 255.0));
    EXPECT_FLOAT_EQ(shown.get_blue(), static_cast<float>(8 / 255.0));
    EXPECT_FLOAT_EQ(shown.get_alpha(), 1.0f);
}

}  // namespace
