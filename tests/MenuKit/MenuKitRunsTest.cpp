// The menu kit's command-line runs inside the process: the contrast
// self-test, the install identity read for the cards, and the pictures of the
// screenshot run (on the program's own display; no window is ever made).
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "../QXMenuKit/Pictures.hpp"
#include "MenuKit/AccountRowLabel.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "MenuKitSelftest/MenuKitBridgeSelftest.hpp"
#include "MenuKitSnapshot/MenuKitShots.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

TEST(MenuKitSelftest, ShippedPalettesPassWithTheDarkRedButtonTightest) {
    auto r = MenuKitBridgeSelftest::selftest(false);
    // The whole report is compared, so a colour change that moves the tightest pairing or its
    // ratio breaks this test even when every pairing still passes. The control is a pair meant to
    // fail, which shows that the check can tell a bad one.
    EXPECT_EQ(r.report,
              "selftest-menu-kit: 2 themes, 14 pairings, 0 under the bar; tightest dark: text on red button 5.08:1 "
              "(bar 4.5); control 2.85:1 correctly fails");
    EXPECT_EQ(r.code, 0);
}

TEST(MenuKitSelftest, SabotageFailsBothThemesAndTheLightPairStaysTightest) {
    auto r = MenuKitBridgeSelftest::selftest(true);
    // The sabotage brings muted text down to the panel's own colour, 1.00:1, in both themes. The
    // two tie, and the light one is named as tightest, so an equal ratio met later does not
    // replace the first.
    EXPECT_EQ(r.report,
              "selftest-menu-kit: 2 themes, 14 pairings, 2 under the bar; tightest light: muted text on panel 1.00:1 "
              "(bar 4.5); control 2.85:1 correctly fails\n"
              "FAIL light: muted text on panel 1.00:1 < 4.5\n"
              "FAIL dark: muted text on panel 1.00:1 < 4.5");
    // The code says that something failed, not how many: two failures still give 1.
    EXPECT_EQ(r.code, 1);
}

TEST(MenuKitSelftest, OnlyExactlyOneSabotages) {
    // The value is compared as it stands, without trimming or reading it as a number, so " 1" and
    // "01" do not count. Unset and empty are separate cases with the same result.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"1", true}, {"true", false}, {"01", false}, {"", false}, {" 1", false}, {std::nullopt, false}};
    for (auto& [value, on] : cases) EXPECT_EQ(MenuKitBridgeSelftest::sabotageRequested(value), on) << value.value_or("(unset)");
}

TEST(MenuKitIdentity, BuildIsAWholeSignedDecimalElseZero) {
    // A sign is accepted, but the whole string must be the number: "12a" and "1.5" give 0, not 12
    // or 1. Twenty digits overflow and give 0 rather than the largest int. A bare JSON number
    // works as well as a string. A bad build does not spoil the version, as the "2" beside "12a"
    // shows, and text that is not JSON gives both defaults without throwing.
    const std::tuple<std::string, int, std::string> cases[] = {
        {R"({"build":"140","version":"0.30.0"})", 140, "0.30.0"},
        {R"({"build":"-7","version":"1.0"})", -7, "1.0"},
        {R"({"build":"+12"})", 12, "0.0.0"},
        {R"({"build":"12a","version":"2"})", 0, "2"},
        {R"({"build":"1.5"})", 0, "0.0.0"},
        {R"({"build":""})", 0, "0.0.0"},
        {R"({"build":"-"})", 0, "0.0.0"},
        {R"({"build":"99999999999999999999"})", 0, "0.0.0"},
        {R"({"build":31})", 31, "0.0.0"},
        {"not json", 0, "0.0.0"},
    };
    for (auto& [text, build, version] : cases) {
        auto id = MenuKitShots::Identity::parse(text);
        EXPECT_EQ(id.build, build) << text;
        EXPECT_EQ(id.version, version) << text;
    }
}

TEST(MenuKitIdentity, TheUpToDateCardCarriesTheInstallsBuild) {
    auto items = MenuKitShots::shotItems({0, "0.0.0"});
    // Eleven items, each drawn light and dark, make the 22 pictures counted further down. The size
    // is asserted first because front and back need a vector that is not empty.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items.front().name, "pick-close-after");
    EXPECT_EQ(items.back().name, "dialog-signins-note");
    EXPECT_EQ(MenuKitBridge::UpdaterWords::upToDateBody(0, "0.0.0", "10:07am"),
              "Build 0 (v0.0.0) is the newest published build, published 10:07am.");
}

TEST(AccountRowLabel, SpokenLabelFollowsTheState) {
    AccountRowLabel out{AccountRowState{}, Palette::light()};
    EXPECT_EQ(out.spokenLabel(), "Orlen menu, signed out");
    AccountRowLabel in{AccountRowState{"Marivone account", std::nullopt, true}, Palette::dark()};
    EXPECT_EQ(in.spokenLabel(), "Orlen menu, signed in as Marivone account");
    EXPECT_EQ(out.height(), AccountRowLabel::badge);
}

// An empty status means the arguments asked for no run at all, which differs from a run that ended
// with 0.
std::string runOut(const std::vector<std::string>& args, std::optional<int>* status) {
    std::ostringstream out;
    *status = MenuKitShots::runCLI(args, out);
    return out.str();
}

// Straight 8-bit sRGB of a colour laid over another.
std::array<int, 3> over(const MenuKitBridge::Rgba& fg, const MenuKitBridge::Rgba& bg) {
    // Plain source-over blending per channel, rounded to the nearest byte: white at alpha 0.08
    // over black gives 20.4, so 20. The background's own alpha is ignored, so it has to be opaque
    // for the result to match a picture.
    auto ch = [&](double f, double b) { return static_cast<int>(std::lround((f * fg.a + b * (1 - fg.a)) * 255)); };
    return {ch(fg.r, bg.r), ch(fg.g, bg.g), ch(fg.b, bg.b)};
}

// Each channel may differ by the tolerance on its own, which allows for rounding in the drawing.
// The pixel's alpha is not compared.
bool near(const qx::QXPixels::Pixel& p, std::array<int, 3> c, int tolerance = 2) {
    return std::abs(p.r - c[0]) <= tolerance && std::abs(p.g - c[1]) <= tolerance && std::abs(p.b - c[2]) <= tolerance;
}

TEST(MenuKitShots, TwentyTwoPicturesLightBeforeDarkWithNoWindow) {
    // Neither nested level exists yet, so the run has to create the whole path.
    auto folder = test::freshFolder("shots") / "nested" / "deeper";
    std::optional<int> status;
    std::string out = runOut({"orlen-player", "--shot-menu-kit", folder.string()}, &status);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // One line for each of the 22 pictures and a closing summary. The two themes of an item stand
    // next to each other, so indexes 0 and 1 are the first item and 21 is the last one's dark
    // picture.
    ASSERT_EQ(lines.size(), 23u) << out;
    EXPECT_EQ(lines.front(), "wrote " + (folder / "pick-close-after-light.png").string());
    EXPECT_EQ(lines[1], "wrote " + (folder / "pick-close-after-dark.png").string());
    EXPECT_EQ(lines[21], "wrote " + (folder / "dialog-signins-note-dark.png").string());
    EXPECT_EQ(lines.back(), "shot-menu-kit: 22 of 22 pictures");
    EXPECT_TRUE(Gtk::Window::list_toplevels().empty());
    // The bound leaves out the summary line, and substr(6) cuts "wrote " to leave the path.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) qx::test::keepPicture(lines[i].substr(6));

    // Each picture stands on its theme's page colour.
    for (bool dark : {false, true}) {
        const auto t = MenuKitBridge::tokens(Palette::forScheme(dark), dark);
        // Written out as bytes rather than taken from the palette, so a changed page colour is
        // noticed here.
        const std::array<int, 3> bg = dark ? std::array<int, 3>{0x15, 0x17, 0x1A} : std::array<int, 3>{0xFB, 0xF7, 0xEE};
        // Laying a colour over itself gives the same colour at any alpha, so this simply turns the
        // token into bytes.
        EXPECT_EQ(over(t.bg, t.bg), bg);
        for (const char* name : {"pick-close-after", "settings-rows", "menu-account", "menu-links"}) {
            auto px = qx::QXPixels::readPng(folder / (std::string(name) + (dark ? "-dark.png" : "-light.png")));
            ASSERT_TRUE(px) << name;
            // The corner pixel is bare page, and tolerance 0 asks for the exact colour.
            EXPECT_TRUE(near(px->at(0, 0), bg, 0)) << name << (dark ? " dark" : " light");
        }
        // The dialog pages are exactly their size.
        auto notice = qx::QXPixels::readPng(folder / (std::string("dialog-updater-notice") + (dark ? "-dark.png" : "-light.png")));
        auto code = qx::QXPixels::readPng(folder / (std::string("dialog-signin-code-show") + (dark ? "-dark.png" : "-light.png")));
        ASSERT_TRUE(notice && code);
        EXPECT_EQ(std::make_pair(notice->width, notice->height), std::make_pair(620, 380));
        EXPECT_EQ(std::make_pair(code->width, code->height), std::make_pair(620, 600));

        // The chosen row of the close-after list is filled with the soft
        // accent laid over the panel: find it on the list's middle column.
        auto pick = qx::QXPixels::readPng(folder / (std::string("pick-close-after") + (dark ? "-dark.png" : "-light.png")));
        const auto chosen = over(t.accentSoft, t.panel);
        int hits = 0;
        for (int y = 0; y < pick->height; ++y)
            if (near(pick->at(24 + 230, y), chosen)) ++hits;
        // Counts matching pixels down one column. Asking for more than ten rules out a few stray
        // edge pixels that happen to have the colour.
        EXPECT_GT(hits, 10) << "no row filled with the soft accent" << (dark ? " (dark)" : " (light)");
    }
}

TEST(MenuKitShots, AFileInPlaceOfTheFolderWritesNothing) {
    auto file = test::freshFolder("shots-file") / "taken";
    std::ofstream(file) << "x";
    std::optional<int> status;
    std::string out = runOut({"orlen-player", "--shot-menu-kit", file.string()}, &status);
    // Comparing the optional itself also fails when it is empty, so this shows that the run was
    // recognised and then failed.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "shot-menu-kit: 0 of 22 pictures\n");
}

TEST(MenuKitShots, TheFlagAsTheLastArgumentIsNoRun) {
    // Starts with a value so that the empty status below must come from runCLI and not from the
    // initial state.
    std::optional<int> status = 5;
    EXPECT_EQ(runOut({"orlen-player", "--shot-menu-kit"}, &status), "");
    EXPECT_FALSE(status.has_value());
    EXPECT_EQ(runOut({"orlen-player", "--banana"}, &status), "");
    EXPECT_FALSE(status.has_value());
}

}  // namespace
