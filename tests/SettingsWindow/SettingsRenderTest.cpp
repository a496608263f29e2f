// The off-screen render of the Settings panes: its switches and seeds as the
// render reads them, the crop of synthetic pictures read back from their PNG
// files, and the real application run as a test instance on the program's
// display, its pictures and "done.txt" read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gdk/gdk.h>

#include "MediaShell/Palette.hpp"
#include "Platform/AtomicFile.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "SettingsWindow/SettingsCrop.hpp"
#include "SettingsWindow/SettingsRender.hpp"
#include "SettingsWindowVerify/SettingsRenderVerify.hpp"
#include "SettingsWindow/SettingsSeed.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

// Checks the render in three stages that need ever more of the real program. The switch tests feed
// environment maps straight to the readers and compare parsed values. The crop tests paint a
// Picture in memory, hand it over as raw rows or as a texture, and read the written PNG back. The
// run tests start the built application through RenderRun, then compare the report lines with the
// pictures found in the output folder. In those, run() has to come before lines() and pictures(),
// which read what the process left behind.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The order matters: it is the default drawing order, and the run tests compare report lines
// against it one by one.
const std::vector<std::string> everyTab{"navigation", "appearance", "keyboard", "shows", "film",
                                        "folders",    "remote",     "signins",  "usage"};

// An empty output folder counts as no request at all, the same as the switch being absent.
TEST(SettingsRenderSwitches, ReadOnceWithTheirDefaults) {
    EXPECT_FALSE(SettingsRenderVerify::read({}));
    EXPECT_FALSE(SettingsRenderVerify::read({{"ORLEN_VERIFY_SETTINGS_RENDER", ""}}));

    auto plain = SettingsRenderVerify::read({{"ORLEN_VERIFY_SETTINGS_RENDER", "/tmp/out"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->dir, "/tmp/out");
    EXPECT_EQ(plain->width, 1040);
    EXPECT_EQ(plain->looks, (std::vector<std::string>{"light", "dark"}));
    EXPECT_EQ(plain->tabs, everyTab);
    EXPECT_EQ(plain->variant, "current");
    EXPECT_EQ(plain->settle, 2);
    EXPECT_FALSE(plain->seeds);

    // Tabs are split at commas, trimmed of spaces and tabs, and empty pieces dropped, so five
    // pieces leave two names. Seeds are split at semicolons and keep their empty pieces.
    auto r = SettingsRenderVerify::read({{"ORLEN_VERIFY_SETTINGS_RENDER", "d"},
                                         {"ORLEN_VERIFY_SETTINGS_TABS", " remote ,,\tkeyboard\t,"},
                                         {"ORLEN_VERIFY_APPEARANCE", ""},
                                         {"ORLEN_VERIFY_SETTINGS_VARIANT", "dense"},
                                         {"ORLEN_VERIFY_SETTINGS_SETTLE", "0.25"},
                                         {"ORLEN_VERIFY_SETTINGS_SEED", "a=1,b=true;c=x;"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tabs, (std::vector<std::string>{"remote", "keyboard"}));
    // Present, even empty: the one look.
    EXPECT_EQ(r->looks, (std::vector<std::string>{""}));
    EXPECT_EQ(r->width, 900);  // a compact variant's width
    EXPECT_EQ(r->settle, 0.25);
    // The closing semicolon yields a third, empty seed. It is kept on purpose by the reader: a run
    // draws it as the state with every key absent.
    EXPECT_EQ(r->seeds, (std::vector<std::string>{"a=1,b=true", "c=x", ""}));

    // Numbers read whole; anything else counts as absent.
    struct Case {
        // One text serves as both the width and the settle time. The fallback width depends on the
        // variant: "12px" with "current" gives 1040, "abc" with "tidy" gives 900.
        const char* width;
        const char* variant;
        double expected;
    } cases[] = {{"1200", "current", 1200}, {"12px", "current", 1040}, {"", "sidebar", 1040},
                 {"abc", "tidy", 900},      {"640.5", "rows", 640.5},  {"1e3", "bogus", 1000}};
    for (const auto& c : cases) {
        auto read = SettingsRenderVerify::read({{"ORLEN_VERIFY_SETTINGS_RENDER", "d"},
                                                {"ORLEN_VERIFY_SETTINGS_WIDTH", c.width},
                                                {"ORLEN_VERIFY_SETTINGS_VARIANT", c.variant},
                                                {"ORLEN_VERIFY_SETTINGS_SETTLE", c.width}});
        ASSERT_TRUE(read);
        EXPECT_EQ(read->width, c.expected) << c.width << " " << c.variant;
        // An expected width of 1040 or 900 is taken to mean that the text was unreadable, so the
        // settle time must be its default of 2. A new case whose text really reads 1040 or 900
        // would break this shortcut.
        EXPECT_EQ(read->settle, c.expected == 1040 || c.expected == 900 ? 2 : c.expected) << c.width;
    }
}

// The split is at the first equals sign, so "k==v" gives key "k" and value "=v". Only whole
// integers become numbers: "+7" turns into 7, while "1.5" and the twenty-digit value, too large
// for 64 bits, stay strings. Empty pieces between commas vanish without being reported.
TEST(SettingsRenderSwitches, SeedPairsAndTheirTypes) {
    const auto seed = SettingsSeed::read("a=1,b=true,, c = x ,novalue,=5,k==v,n=-12,f=false,big=99999999999999999999,"
                                         "s=1.5,e=,t=+7");
    const std::vector<std::pair<std::string, Defaults::Value>> expected{
        {"a", 1},       {"b", true},     {"c", "x"},
        {"k", "=v"},    {"n", -12},      {"f", false},
        {"big", "99999999999999999999"}, {"s", "1.5"}, {"t", 7}};
    EXPECT_EQ(seed.pairs, expected);
    EXPECT_TRUE(seed.pairs[0].second.is_number_integer());
    EXPECT_TRUE(seed.pairs[1].second.is_boolean());
    // As written, untrimmed; "e=" has no value part.
    EXPECT_EQ(seed.unreadable, (std::vector<std::string>{"novalue", "=5", "e="}));

    // The number passed in ends up as the last part of the domain, so different numbers give
    // separate suites.
    Defaults suite{SettingsRender::suiteName(4242), test::freshFolder("seed-suite"), Defaults::Mode::Memory};
    EXPECT_EQ(suite.domain(), "com.marivone.orlen.verify-settings.4242");
    SettingsSeed::read("a=1,b=true").apply(suite);
    EXPECT_EQ(suite.integer("a"), 1);
    EXPECT_EQ(suite.boolean("b"), true);
    EXPECT_TRUE(SettingsSeed::read("").pairs.empty());
}

// The "loading" part and the seed part appear only when asked for; with false and no seed index
// the name is just variant, tab and look.
TEST(SettingsRenderSwitches, FileNames) {
    EXPECT_EQ(SettingsRender::fileName("current", "remote", true, "dark", 1),
              "settings-current-remote-loading-dark-seed1.png");
    EXPECT_EQ(SettingsRender::fileName("dense", "usage", false, "sepia", std::nullopt), "settings-dense-usage-sepia.png");
    EXPECT_EQ(SettingsCrop::scaleText(2), "2.0");
    EXPECT_EQ(SettingsCrop::scaleText(1.5), "1.5");
}

// A picture `width` × `height` pixels of the ground colour with `block`
// painted over the rows and columns given (end excluded).
struct Picture {
    // Rows are packed without padding, four bytes a pixel in the order red, green, blue, alpha.
    // bitmap() and texture() both state a row length of width times 4, so they rely on this
    // layout.
    int width, height;
    std::vector<std::uint8_t> rgba;
    Picture(int w, int h) : width(w), height(h), rgba(std::size_t(w) * h * 4) {
        paint(0, w, 0, h, {0xF0, 0xF0, 0xF0});
    }
    // Nothing is clipped: the ranges must lie inside the picture, or the write runs past the
    // vector. Pixels are always made opaque.
    void paint(int x0, int x1, int y0, int y1, std::array<std::uint8_t, 3> color) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The row is widened to size_t before multiplying. In a picture 40 wide, the pixel
                // at column 8 of row 12 starts at byte (12 * 40 + 8) * 4 = 1952.
                auto* p = &rgba[(std::size_t(y) * width + x) * 4];
                p[0] = color[0], p[1] = color[1], p[2] = color[2], p[3] = 0xFF;
            }
    }
    // Borrows the pixels, so the result is valid only while this Picture lives, and it sees later
    // paint() calls.
    SettingsBitmap bitmap() const { return {width, height, 8, 4, std::size_t(width) * 4, rgba.data()}; }
    // g_bytes_new copies the pixels and the texture keeps its own reference to that copy, so
    // painting afterwards does not change it. The caller owns the returned texture and must
    // release it with g_object_unref.
    GdkTexture* texture() const {
        GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
        GdkTexture* t = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, std::size_t(width) * 4);
        g_bytes_unref(bytes);
        return t;
    }
};

// The result is the row just after the lowest one that differs from the ground, or 0 when none
// does. The same picture gathers marks from step to step, so the order of the paint calls matters.
TEST(SettingsRenderCrop, ContentHeightOfBitmaps) {
    Picture picture(40, 30);
    EXPECT_EQ(SettingsCrop::contentHeight(picture.bitmap(), 0), 0);
    // Within the tolerance is ground.
    picture.paint(0, 40, 10, 11, {0xF5, 0xEB, 0xF0});
    EXPECT_EQ(SettingsCrop::contentHeight(picture.bitmap(), 0), 0);
    // Blue 0xE9 is 7 below the ground's 0xF0, where the differences of 5 above were still ground.
    // Column 8 is a multiple of four and so is looked at; row 12 gives 13.
    picture.paint(8, 9, 12, 13, {0xF0, 0xF0, 0xE9});
    EXPECT_EQ(SettingsCrop::contentHeight(picture.bitmap(), 0), 13);
    // Only every fourth column from the first is looked at.
    picture.paint(9, 10, 20, 21, {0, 0, 0});
    EXPECT_EQ(SettingsCrop::contentHeight(picture.bitmap(), 0), 13);
    // Right of a pane: the first column is fromX + 2, so content left of it is not seen.
    EXPECT_EQ(SettingsCrop::contentHeight(picture.bitmap(), 10), 0);
    // Column 12 is the first one looked at for an offset of 10, and row 25 gives 26.
    picture.paint(12, 13, 25, 26, {0, 0, 0});
    EXPECT_EQ(SettingsCrop::contentHeight(picture.bitmap(), 10), 26);
    // A picture it cannot read counts whole.
    auto planar = picture.bitmap();
    // Each of the three cases spoils one property of an otherwise readable bitmap, so the full
    // height of 30 can only come from that property.
    planar.samplesPerPixel = 2;
    EXPECT_EQ(SettingsCrop::contentHeight(planar, 0), 30);
    planar = picture.bitmap();
    planar.bitsPerSample = 16;
    EXPECT_EQ(SettingsCrop::contentHeight(planar, 0), 30);
    planar.data = nullptr;
    EXPECT_EQ(SettingsCrop::contentHeight(planar, 0), 30);

    // Two pixels wide: the ground pixel stays inside the picture. The pixel
    // just before the bottom row (what column -1 of it would address) is dark.
    Picture narrow(2, 3);
    narrow.paint(1, 2, 1, 2, {0, 0, 0});
    // Columns 1 + 2 and 7 + 2 both lie past the right edge, yet the dark pixel in column 1 must
    // still be seen: it sits in row 1, hence 2.
    EXPECT_EQ(SettingsCrop::contentHeight(narrow.bitmap(), 1), 2);
    EXPECT_EQ(SettingsCrop::contentHeight(narrow.bitmap(), 7), 2);
    EXPECT_EQ(SettingsCrop::contentHeight(narrow.bitmap(), 0), 0);  // column 0 only
}

// The scale comes from the picture's 200 pixels over the 100 points passed in. The reported height
// is that of the content, while the file's height also has the margin: 600 pixels are 300 points,
// and 600 + 24 * 2 = 648 rows are written.
TEST(SettingsRenderCrop, CutsWritesAndReports) {
    const fs::path dir = test::freshFolder("crop");
    // 100 points drawn at 2 pixels a point, content down to 300 points.
    Picture picture(200, 1000);
    picture.paint(20, 180, 100, 600, {0x20, 0x30, 0x40});
    GdkTexture* texture = picture.texture();
    const std::string compact = (dir / "compact.png").string();
    EXPECT_EQ(SettingsCrop::write(texture, 100, compact, "film", "light", std::nullopt, 0),
              "wrote " + compact + " tab=film look=light height_pt=300 scale=2.0");
    auto back = qx::QXPixels::readPng(compact);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 200);
    EXPECT_EQ(back->height, 648);  // 24 points below the content
    // Row 599 is the last painted row and 600 the first of the ground, which shows that the cut
    // starts at the top of the picture and keeps the colours.
    EXPECT_EQ(back->at(50, 599), (qx::QXPixels::Pixel{0x20, 0x30, 0x40, 0xFF}));
    EXPECT_EQ(back->at(50, 600), (qx::QXPixels::Pixel{0xF0, 0xF0, 0xF0, 0xFF}));

    // A whole window is no shorter than its height; never taller than the picture.
    const std::string window = (dir / "window.png").string();
    // The minimum of 400 points is 800 pixels and wins over the 648 needed for content and margin.
    // With 900 points, 1800 pixels would be needed, so the cut stops at the picture's 1000. The
    // reported height stays 300 either way.
    EXPECT_EQ(SettingsCrop::write(texture, 100, window, "film", "dark", 400.0, 5),
              "wrote " + window + " tab=film look=dark height_pt=300 scale=2.0");
    EXPECT_EQ(qx::QXPixels::readPng(window)->height, 800);
    EXPECT_EQ(SettingsCrop::write(texture, 100, window, "film", "dark", 900.0, 5).substr(0, 6), "wrote ");
    EXPECT_EQ(qx::QXPixels::readPng(window)->height, 1000);
    // The variable is used again for the next picture, so this reference has to be released first.
    g_object_unref(texture);

    // A uniform picture: the margin alone.
    Picture plain(200, 1000);
    texture = plain.texture();
    const std::string empty = (dir / "empty.png").string();
    EXPECT_EQ(SettingsCrop::write(texture, 100, empty, "usage", "sepia", std::nullopt, 0),
              "wrote " + empty + " tab=usage look=sepia height_pt=0 scale=2.0");
    EXPECT_EQ(qx::QXPixels::readPng(empty)->height, 48);

    // Failures are lines; nothing is written.
    const std::string nowhere = (dir / "compact.png" / "under-a-file.png").string();
    const std::string failed = SettingsCrop::write(texture, 100, nowhere, "usage", "light", std::nullopt, 0);
    EXPECT_EQ(failed.rfind("FAIL " + nowhere + " ", 0), 0u) << failed;
    // Some reason has to follow the path; its wording is left open.
    EXPECT_GT(failed.size(), ("FAIL " + nowhere + " ").size());
    EXPECT_EQ(SettingsCrop::write(nullptr, 100, empty, "usage", "light", std::nullopt, 0),
              "FAIL " + empty + " no bitmap");
    g_object_unref(texture);
}

using Env = std::map<std::string, std::optional<std::string>>;

// The application run as a test instance asked for a render into its own folder.
struct RenderRun {
    // The order of these members matters, since out and env are initialised from folder.
    fs::path folder = test::freshFolder("settings-render");
    fs::path out = folder / "out" / "pictures";
    Env env = test::instanceEnv(folder);
    test::ProcessResult result;

    // The test's own values are applied last, so they can replace the output folder and the short
    // settle time set here.
    explicit RenderRun(Env asked) {
        env["ORLEN_VERIFY_SETTINGS_RENDER"] = out.string();
        env["ORLEN_VERIFY_SETTINGS_SETTLE"] = "0.2";
        for (auto& [name, value] : asked) env[name] = value;
    }
    // A failed ASSERT leaves only this method, not the test that called it, so the test goes on to
    // lines(), which copes with a missing report. An exit status of 0 is expected even from runs
    // whose report has FAIL lines.
    void run() {
        ASSERT_TRUE(fs::exists(test::playerBinary())) << "the program is not built";
        result = test::run({test::playerBinary().string()}, env, 300);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0) << result.err;
    }
    // The lines of "done.txt" without the last, which must be "done <t>".
    std::vector<std::string> lines() const {
        // EXPECT does not stop the method, hence the plain returns that keep back() from being
        // called on missing or empty text.
        auto text = AtomicFile::read(out / "done.txt");
        EXPECT_TRUE(text) << "no done.txt";
        if (!text) return {};
        EXPECT_FALSE(text->empty());
        if (text->empty()) return {};
        EXPECT_EQ(text->back(), '\n');
        std::vector<std::string> lines;
        std::istringstream in(*text);
        // The text ends in a newline, and getline yields no empty entry after it, so the last
        // entry is the "done" line.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines.back().rfind("done ", 0), 0u) << lines.back();
        // Five characters skip "done "; the rest is a time in seconds, accepted within ten minutes
        // of now.
        const auto t = std::stoll(lines.back().substr(5));
        EXPECT_LE(std::abs(t - std::int64_t(std::time(nullptr))), 600);
        // Taken off so that tests can compare the remaining lines exactly, without a value that
        // changes from run to run.
        lines.pop_back();
        // Each also went to the log.
        for (const auto& line : lines)
            EXPECT_NE(result.err.find(std::string(SettingsRender::logPrefix) + line + "\n"), std::string::npos)
                << line;
        return lines;
    }
    std::vector<std::string> pictures() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted; expected lists
        // must be in sorted order too, not in drawing order.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path(const std::string& name) const { return (out / name).string(); }
};

// "wrote <path> tab=<tab> look=<look> height_pt=" without the height and scale.
std::string wroteStart(const RenderRun& run, const std::string& name, const std::string& tab, const std::string& look) {
    return "wrote " + run.path(name) + " tab=" + tab + " look=" + look + " height_pt=";
}

void expectWrote(const std::string& line, const std::string& start) {
    EXPECT_EQ(line.rfind(start, 0), 0u) << line << "\nexpected " << start;
    // The ending " scale=2.0" is ten characters long. The height stands between the start and this
    // ending, and stoi below stops at the space after its digits.
    EXPECT_EQ(line.substr(line.size() - 10), " scale=2.0") << line;
    // The pane ends above the window's 3200 points.
    if (line.rfind(start, 0) == 0) { EXPECT_LT(std::stoi(line.substr(start.size())), 3200) << line; }
}

// "remote" is drawn twice, first in its loading state, while "keyboard" has no such state; two
// tabs therefore give three lines.
TEST(SettingsRenderRun, TabsWithBlanksAndAnEmptyPieceInASepiaLook) {
    RenderRun run(Env{{"ORLEN_VERIFY_SETTINGS_TABS", " remote ,, keyboard"}, {"ORLEN_VERIFY_APPEARANCE", "sepia"}});
    run.run();
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 3u);
    expectWrote(lines[0], wroteStart(run, "settings-current-remote-loading-sepia.png", "remote", "sepia"));
    expectWrote(lines[1], wroteStart(run, "settings-current-remote-sepia.png", "remote", "sepia"));
    expectWrote(lines[2], wroteStart(run, "settings-current-keyboard-sepia.png", "keyboard", "sepia"));
    EXPECT_EQ(run.pictures(), (std::vector<std::string>{"settings-current-keyboard-sepia.png",
                                                        "settings-current-remote-loading-sepia.png",
                                                        "settings-current-remote-sepia.png"}));
    // A look other than dark draws light: the pane's ground below its content is light.
    auto picture = qx::QXPixels::readPng(run.path("settings-current-keyboard-sepia.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2080);
    EXPECT_GE(picture->height, 1440);  // at least the window's height
    // Taken near the bottom right corner, away from the content. The three channels together must
    // exceed 480, an average above 160.
    const auto pixel = picture->at(picture->width - 3, picture->height - 1);
    EXPECT_GT(pixel.r + pixel.g + pixel.b, 3 * 160) << pixel.r << "," << pixel.g << "," << pixel.b;
}

// An unreadable piece is reported before its seed's own line and does not stop that seed from
// being drawn. Two FAIL lines plus a seed line and a picture line for each of three seeds make
// eight.
TEST(SettingsRenderRun, SeedsWithUnreadablePieces) {
    RenderRun run(Env{{"ORLEN_VERIFY_SETTINGS_TABS", "keyboard"},
                   {"ORLEN_VERIFY_APPEARANCE", "light"},
                   {"ORLEN_VERIFY_SETTINGS_SEED", "a=1,b=true,novalue,=5,k==v;c=x;"}});
    run.run();
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "FAIL seed0: cannot read novalue");
    EXPECT_EQ(lines[1], "FAIL seed0: cannot read =5");
    EXPECT_EQ(lines[2], "seed0 a=1,b=true,novalue,=5,k==v");
    expectWrote(lines[3], wroteStart(run, "settings-current-keyboard-light-seed0.png", "keyboard", "light"));
    EXPECT_EQ(lines[4], "seed1 c=x");
    expectWrote(lines[5], wroteStart(run, "settings-current-keyboard-light-seed1.png", "keyboard", "light"));
    EXPECT_EQ(lines[6], "seed2 (every key absent)");
    expectWrote(lines[7], wroteStart(run, "settings-current-keyboard-light-seed2.png", "keyboard", "light"));
}

TEST(SettingsRenderRun, AnUnknownVariantWritesNoPicture) {
    RenderRun run(Env{{"ORLEN_VERIFY_SETTINGS_VARIANT", "bogus"}});
    run.run();
    std::vector<std::string> expected;
    // The failure line does not name the look, so the same nine lines are expected twice. The tabs
    // with a loading state add no line of their own here.
    for (int look = 0; look < 2; ++look)
        for (const auto& tab : everyTab) expected.push_back("FAIL bogus " + tab + ": no such variant or tab");
    EXPECT_EQ(run.lines(), expected);
    EXPECT_TRUE(run.pictures().empty());
}

// A bad tab fails by itself and leaves the good one drawn. Unlike the "current" variant, this one
// is not held to the window's height.
TEST(SettingsRenderRun, ADensePaneIsCutBelowItsContent) {
    RenderRun run(Env{{"ORLEN_VERIFY_SETTINGS_VARIANT", "dense"},
                   {"ORLEN_VERIFY_SETTINGS_TABS", "usage,nowhere"},
                   {"ORLEN_VERIFY_APPEARANCE", "dark"}});
    run.run();
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string start = wroteStart(run, "settings-dense-usage-dark.png", "usage", "dark");
    expectWrote(lines[0], start);
    EXPECT_EQ(lines[1], "FAIL dense nowhere: no such variant or tab");
    auto picture = qx::QXPixels::readPng(run.path("settings-dense-usage-dark.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1800);  // 900 points at 2 pixels a point
    const int points = std::stoi(lines[0].substr(start.size()));
    EXPECT_GT(points, 0);
    // The 48 pixels are the 24-point margin at scale 2. One pixel of slack is needed because the
    // reported height is whole: content of 1001 pixels is 500.5 points, and either rounding misses
    // by one.
    EXPECT_NEAR(picture->height, points * 2 + 48, 1);
    // The dark window ground below the content.
    const auto ground = Palette::forScheme(true).background.displayColor();
    // The colour's channels run from 0 to 1 and the PNG's from 0 to 255, so the value is scaled,
    // with slack for rounding.
    EXPECT_NEAR(picture->at(5, picture->height - 1).r, ground.get_red() * 255, 2);
}

TEST(SettingsRenderRun, TheDefaultRunDrawsEverySectionInBothLooks) {
    RenderRun run(Env{});
    test::writeInstancePreferences(run.folder, R"({"orlen.test.kept":"as it was"})");
    const fs::path file = run.folder / "home/.config/com.marivone.orlen/com.marivone.orlen.json";
    const auto preferences = AtomicFile::read(file);
    // Makes sure the file was really read. Otherwise the comparison at the end could pass on two
    // reads that both found nothing.
    ASSERT_TRUE(preferences && preferences->find("as it was") != std::string::npos);
    run.run();
    std::vector<std::string> expected;
    for (const char* look : {"light", "dark"})
        for (const auto& tab : everyTab) {
            if (tab == "folders" || tab == "remote")
                expected.push_back(SettingsRender::fileName("current", tab, true, look, std::nullopt));
            expected.push_back(SettingsRender::fileName("current", tab, false, look, std::nullopt));
        }
    const auto lines = run.lines();
    // Nine tabs and two loading pictures make 11 for each look, 22 in all.
    ASSERT_EQ(lines.size(), 22u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "settings-current-" is 17 characters long, and the tab runs from there to the next
        // hyphen: "settings-current-remote-loading-dark.png" gives "remote". This works only while
        // no tab name has a hyphen.
        const std::string tab = expected[i].substr(17, expected[i].find('-', 17) - 17);
        const std::string look = i < 11 ? "light" : "dark";
        expectWrote(lines[i], wroteStart(run, expected[i], tab, look));
    }
    // Sorted only now, because the loop above needs the drawing order, in which the first 11 names
    // are the light ones.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(run.pictures(), expected);
    // The render must leave the instance's stored preferences exactly as they were, byte for byte.
    EXPECT_EQ(AtomicFile::read(file), preferences);
}

}  // namespace
}  // namespace orlen
