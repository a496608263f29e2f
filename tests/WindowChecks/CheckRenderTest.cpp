// The home grid's and the sidebar's off-screen renders: their switches as the
// renders read them, the picture lines, and the real application run as a
// test instance asked for each render, its PNG files and "done.txt" read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "MediaShell/Palette.hpp"
#include "Platform/AtomicFile.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "WindowChecks/CheckPicture.hpp"
#include "WindowChecks/CheckRenderVerify.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

// Feeds environment maps to the two render verifiers and checks the settings they read, writes
// small bitmaps to compare the line each attempt yields, then starts the built program and
// inspects what it leaves behind. For a real run, homeRun() or sidebarRun() adds quick settings
// and builds a RenderRun, run() fills its result, and lines(), pictures() and path() examine the
// output folder. lines() also compares the file with the program's error output, so run() has to
// come first. Picture sizes in the switches are in points; the PNG files hold two pixels for each
// point both ways.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(CheckRenderSwitches, HomeSwitchesWithTheirDefaults) {
    // A missing folder switch and one set to empty text both mean that no render was asked for, so
    // read() yields nothing.
    EXPECT_FALSE(HomeRenderVerify::read({}));
    EXPECT_FALSE(HomeRenderVerify::read({{"ORLEN_VERIFY_HOME_RENDER", ""}}));

    auto plain = HomeRenderVerify::read({{"ORLEN_VERIFY_HOME_RENDER", "/tmp/out"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->dir, "/tmp/out");
    EXPECT_EQ(plain->style, "");
    EXPECT_EQ(plain->width, 1920);
    EXPECT_EQ(plain->height, 1080);
    EXPECT_EQ(plain->looks, (Strings{"dark", "light"}));
    EXPECT_EQ(plain->settle, 8);
    EXPECT_EQ(plain->cursors, Strings{"netflix"});

    // The cursor list is split at commas, spaces and tabs around a name are trimmed and blank
    // pieces are dropped, while order and repeats stay. So " netflix , ,\ttubi ,netflix" becomes
    // netflix, tubi, netflix.
    auto r = HomeRenderVerify::read({{"ORLEN_VERIFY_HOME_RENDER", "d"},
                                     {"ORLEN_VERIFY_HOME_STYLE", "enlarge"},
                                     {"ORLEN_VERIFY_APPEARANCE", "Dark"},
                                     {"ORLEN_VERIFY_HOME_SETTLE", "abc"},
                                     {"ORLEN_VERIFY_HOME_CURSOR", " netflix , ,\ttubi ,netflix"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->style, "-enlarge");
    EXPECT_EQ(r->looks, Strings{"Dark"});  // one look, its text unchanged
    EXPECT_EQ(r->settle, 8);               // no number: the default
    EXPECT_EQ(r->cursors, (Strings{"netflix", "tubi", "netflix"}));

    // Set but empty is not the same as unset here: an empty style gives "-" where an unset one
    // gives "", and a cursor list of nothing but separators gives no cursors instead of the
    // default netflix. A settle of "0" is a real number and is kept.
    auto bare = HomeRenderVerify::read({{"ORLEN_VERIFY_HOME_RENDER", "d"},
                                        {"ORLEN_VERIFY_HOME_STYLE", ""},
                                        {"ORLEN_VERIFY_HOME_SETTLE", "0"},
                                        {"ORLEN_VERIFY_HOME_CURSOR", ", ,"}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->style, "-");
    EXPECT_EQ(bare->settle, 0);
    EXPECT_TRUE(bare->cursors.empty());

    // A size counts when exactly two numbers remain after splitting at small "x" and dropping
    // empty pieces: "1280xx720" and "x1280x720x" both leave 1280 and 720. One number, three
    // numbers, a capital "X" or a word in place of a number all fall back to 1920 by 1080 as a
    // whole, so no half-read size gets through.
    const std::map<std::string, std::pair<double, double>> sizes{
        {"1280x720", {1280, 720}}, {"1280xx720", {1280, 720}}, {"x1280x720x", {1280, 720}},
        {"1280", {1920, 1080}},    {"1280x720x2", {1920, 1080}}, {"1280X720", {1920, 1080}},
        {"wide x 720", {1920, 1080}}, {"", {1920, 1080}}};
    for (const auto& [text, size] : sizes) {
        auto read = HomeRenderVerify::read({{"ORLEN_VERIFY_HOME_RENDER", "d"}, {"ORLEN_VERIFY_HOME_SIZE", text}});
        ASSERT_TRUE(read);
        EXPECT_EQ(std::pair(read->width, read->height), size) << text;
    }
}

TEST(CheckRenderSwitches, SidebarSwitchesAndTheCrop) {
    EXPECT_FALSE(SidebarRenderVerify::read({{"ORLEN_VERIFY_SIDEBAR_RENDER", ""}}));
    auto plain = SidebarRenderVerify::read({{"ORLEN_VERIFY_SIDEBAR_RENDER", "d"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->looks, (Strings{"dark", "light"}));
    EXPECT_EQ(plain->settle, 6);
    EXPECT_FALSE(plain->floating);
    // Width and height follow from the floating switch and have no switch of their own in these
    // cases: 236 by 900 docked, 1470 by 956 floating.
    EXPECT_EQ(plain->width(), 236);
    EXPECT_EQ(plain->height(), 900);

    // Text that is no number falls back to the default of 6 seconds, and a fraction such as 0.5 is
    // kept as it is.
    const std::map<std::string, std::pair<double, bool>> cases{
        {"abc", {6, false}}, {"0.5", {0.5, false}}};
    for (const auto& [settle, expected] : cases) {
        auto r = SidebarRenderVerify::read({{"ORLEN_VERIFY_SIDEBAR_RENDER", "d"}, {"ORLEN_VERIFY_SIDEBAR_SETTLE", settle}});
        EXPECT_EQ(r->settle, expected.first) << settle;
    }
    // The switch is compared with "1", so even "true" leaves the sidebar docked.
    auto docked = SidebarRenderVerify::read({{"ORLEN_VERIFY_SIDEBAR_RENDER", "d"}, {"ORLEN_VERIFY_SIDEBAR_FLOATING", "true"}});
    EXPECT_FALSE(docked->floating);
    auto floating = SidebarRenderVerify::read({{"ORLEN_VERIFY_SIDEBAR_RENDER", "d"}, {"ORLEN_VERIFY_SIDEBAR_FLOATING", "1"}});
    EXPECT_TRUE(floating->floating);
    EXPECT_EQ(floating->width(), 1470);
    EXPECT_EQ(floating->height(), 956);

    // No header: 160; the header near the foot: still 160; near the top: the whole height.
    EXPECT_EQ(SidebarRenderVerify::cropHeight(900, std::nullopt), 160);
    EXPECT_EQ(SidebarRenderVerify::cropHeight(900, 800), 160);
    // The results fit the distance from the header to the foot plus 4, held between 160 and the
    // full height. A header at 500 gives 900 - 500 + 4 = 404; at 800 the sum is 104 and is raised
    // to 160; at 3 it is 901 and is cut to 900, as is the 924 for a header above the top.
    EXPECT_EQ(SidebarRenderVerify::cropHeight(900, 500), 404);
    EXPECT_EQ(SidebarRenderVerify::cropHeight(900, 3), 900);
    EXPECT_EQ(SidebarRenderVerify::cropHeight(900, -20), 900);
}

TEST(CheckRenderSwitches, PictureLines) {
    const fs::path dir = test::freshFolder("check-picture");
    OffscreenShot::Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    // Four bytes a pixel: 3 pixels make a row of 12 bytes, and two rows need the 24 bytes assigned
    // below.
    bitmap.bytesPerRow = 12;
    bitmap.data.assign(24, 0x80);
    const std::string path = (dir / "a.png").string();
    EXPECT_EQ(CheckPicture::write(bitmap, path, true), "wrote " + path + " 3x2");
    // The last argument decides whether the size is added to the line; the file is written either
    // way.
    EXPECT_EQ(CheckPicture::write(bitmap, path, false), "wrote " + path);
    // Reading the file back shows that the "wrote" line stands for a real PNG of the right width.
    EXPECT_EQ(qx::QXPixels::readPng(path)->width, 3);
    EXPECT_EQ(CheckPicture::write(std::nullopt, path, true), "FAIL " + path + " no bitmap");
    // A bitmap that exists but has no pixels fails at a later step than a missing one, so it has
    // its own message.
    OffscreenShot::Bitmap empty;
    EXPECT_EQ(CheckPicture::write(empty, path, true), "FAIL " + path + " no png");
    // The file written above now serves as a parent folder, which cannot work on any file system.
    // This case therefore depends on the earlier writes to the same path.
    const std::string nowhere = (dir / "a.png" / "under-a-file.png").string();
    const std::string failed = CheckPicture::write(bitmap, nowhere, true);
    EXPECT_EQ(failed.rfind("FAIL " + nowhere + " ", 0), 0u) << failed;
    // The wording of the reason is left open; the line just has to have some text after the path.
    EXPECT_GT(failed.size(), ("FAIL " + nowhere + " ").size());
}

using Env = std::map<std::string, std::optional<std::string>>;

// The application run as a test instance asked for one render into its own folder.
struct RenderRun {
    fs::path folder;
    // The constructor names this folder without making it, and its parent does not exist yet
    // either. A test that wants to put something at this path must first create the parent.
    fs::path out;
    Env env;
    // The text the program puts before each line when it repeats it on its error output; lines()
    // needs it to find them there.
    std::string logPrefix;
    test::ProcessResult result;

    RenderRun(const char* variable, const char* prefix, Env asked)
        : folder(test::freshFolder("check-render")), out(folder / "out" / "pictures"),
          env(test::instanceEnv(folder)), logPrefix(prefix) {
        // The order sets who wins: the instance's own environment first, then the output folder,
        // then the test's switches, which replace earlier values of the same name.
        env[variable] = out.string();
        for (auto& [name, value] : asked) env[name] = value;
    }
    void run() {
        // A failed ASSERT leaves this method but not the calling test. The test goes on to
        // lines(), which then reports the missing "done.txt" and gives an empty list.
        ASSERT_TRUE(fs::exists(test::playerBinary())) << "the program is not built";
        result = test::run({test::playerBinary().string()}, env, 150);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0) << result.err;
    }
    // The lines of "done.txt" without the last, which must begin "done <t>".
    Strings lines(std::string* doneLine = nullptr) const {
        auto text = AtomicFile::read(out / "done.txt");
        EXPECT_TRUE(text) << "no done.txt";
        // An empty list comes back for a missing or empty file, because the back() calls below
        // need at least one character and one line. Callers that index the result check its size
        // first.
        if (!text || text->empty()) return {};
        EXPECT_EQ(text->back(), '\n');
        Strings lines;
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines.back().rfind("done ", 0), 0u) << lines.back();
        // The number starts after the five characters of "done ", and stoll stops at the first
        // character that is no digit. A line such as "done 1234 tiles=..." therefore still gives
        // 1234.
        const auto t = std::stoll(lines.back().substr(5));
        // The stamp is in seconds since the epoch and may differ from this process's clock by ten
        // minutes either way.
        EXPECT_LE(std::abs(t - std::int64_t(std::time(nullptr))), 600);
        // Runs before the last line is removed, so the "done" line must also have reached the
        // error output, prefix and line end included.
        for (const auto& line : lines)
            EXPECT_NE(result.err.find(logPrefix + line + "\n"), std::string::npos) << line;
        if (doneLine) *doneLine = lines.back();
        lines.pop_back();
        return lines;
    }
    Strings pictures() const {
        Strings names;
        for (auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
        // A directory iterator gives names in no set order, so they are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path(const std::string& name) const { return (out / name).string(); }
};

// emplace() leaves a key alone if it is already there, so these small, quick settings apply just
// where the test chose nothing. A test that asks for 960x540 keeps it.
RenderRun homeRun(Env asked) {
    asked.emplace("ORLEN_VERIFY_HOME_SETTLE", "0");
    asked.emplace("ORLEN_VERIFY_HOME_SIZE", "640x360");
    return RenderRun("ORLEN_VERIFY_HOME_RENDER", HomeRenderVerify::logPrefix, std::move(asked));
}

TEST(CheckRenderRun, HomeGridWithAndWithoutItsCursor) {
    auto run = homeRun({});
    run.run();
    std::string done;
    // The looks form the outer loop and the cursors the inner one, with the picture without a
    // cursor first in each look.
    EXPECT_EQ(run.lines(&done), (Strings{"wrote " + run.path("home-none-dark.png"),
                                         "wrote " + run.path("home-cursor-netflix-dark.png"),
                                         "wrote " + run.path("home-none-light.png"),
                                         "wrote " + run.path("home-cursor-netflix-light.png")}));
    // The channels shown on home, in order, Netflix among them.
    EXPECT_NE(done.find(" tiles="), std::string::npos) << done;
    EXPECT_NE(done.find("netflix"), std::string::npos) << done;

    for (const char* look : {"dark", "light"}) {
        auto none = qx::QXPixels::readPng(run.path(std::string("home-none-") + look + ".png"));
        auto cursor = qx::QXPixels::readPng(run.path(std::string("home-cursor-netflix-") + look + ".png"));
        ASSERT_TRUE(none && cursor) << look;
        // 640 by 360 points at two pixels a point.
        ASSERT_EQ(none->width, 1280);
        ASSERT_EQ(none->height, 720);
        // The ground is the look's background.
        const RGB ground = Palette::forScheme(std::string(look) == "dark").background;
        // Two pixels in from the bottom right corner, where this layout shows bare ground. Palette
        // colours run from 0 to 1, hence the factor 255, and the tolerance of 1.5 allows for
        // rounding.
        const auto corner = none->at(none->width - 2, none->height - 2);
        EXPECT_NEAR(corner.r, ground.r * 255, 1.5) << look;
        EXPECT_NEAR(corner.g, ground.g * 255, 1.5) << look;
        EXPECT_NEAR(corner.b, ground.b * 255, 1.5) << look;
        // Selecting a tile changes the picture (the dim style fades every other tile).
        EXPECT_NE(none->rgba, cursor->rgba) << look;
    }
}

TEST(CheckRenderRun, HomeStyleLookAndCursorNotes) {
    // Wide enough for two columns, so the first tile's pop-out leaves the far corner alone.
    auto run = homeRun({{"ORLEN_VERIFY_HOME_SIZE", "960x540"},
                        {"ORLEN_VERIFY_HOME_STYLE", "enlarge"},
                        {"ORLEN_VERIFY_APPEARANCE", "Dark"},
                        {"ORLEN_VERIFY_HOME_CURSOR", " no-such-channel ,netflix, netflix"}});
    run.run();
    // Style and look go into the file names just as they were given. A cursor that names no tile
    // still produces a picture, with a note on its line, and the repeated netflix is rendered
    // again into the same file, which gives two equal lines.
    EXPECT_EQ(run.lines(),
              (Strings{"wrote " + run.path("home-enlarge-none-Dark.png"),
                       "wrote " + run.path("home-enlarge-cursor-no-such-channel-Dark.png") +
                           "  NOTE: no-such-channel is not on this computer's Home, so nothing is selected in it",
                       "wrote " + run.path("home-enlarge-cursor-netflix-Dark.png"),
                       "wrote " + run.path("home-enlarge-cursor-netflix-Dark.png")}));
    // "Dark" is not "dark": the light palette.
    auto none = qx::QXPixels::readPng(run.path("home-enlarge-none-Dark.png"));
    auto cursor = qx::QXPixels::readPng(run.path("home-enlarge-cursor-netflix-Dark.png"));
    ASSERT_TRUE(none && cursor);
    const RGB light = Palette::forScheme(false).background;
    EXPECT_NEAR(none->at(2, none->height - 2).r, light.r * 255, 1.5);
    // The enlarge style pops the first tile out over its corner of the grid;
    // the far corner of the picture stays as it was.
    int changed = 0, farChanged = 0;
    // The far corner is the last quarter both across and down: in a picture of 1920 by 1080
    // pixels, x above 1440 and y above 810. Counting both kinds of change shows that the tile did
    // grow and that the growth stayed local.
    for (int y = 0; y < none->height; ++y)
        for (int x = 0; x < none->width; ++x)
            if (!(none->at(x, y) == cursor->at(x, y))) {
                ++changed;
                if (x > none->width * 3 / 4 && y > none->height * 3 / 4) ++farChanged;
            }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(farChanged, 0);
}

TEST(CheckRenderRun, HomeIntoAFolderThatCannotBeMade) {
    // One look and an empty cursor list leave a single picture to expect.
    auto run = homeRun({{"ORLEN_VERIFY_APPEARANCE", "light"}, {"ORLEN_VERIFY_HOME_CURSOR", ""}});
    fs::create_directories(run.out.parent_path());
    // A plain file at the folder's path stops the folder from being made, so "done.txt" cannot be
    // written into it either. The test therefore reads the error output and does not call lines(),
    // while run() still expects exit status 0.
    AtomicFile::write(run.out, "a file where the folder would be");
    run.run();
    const std::string picture = run.path("home-none-light.png");
    const auto at = run.result.err.find(std::string(HomeRenderVerify::logPrefix) + "FAIL " + picture + " ");
    EXPECT_NE(at, std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find(std::string(HomeRenderVerify::logPrefix) + "done "), std::string::npos);
}

// Shortens the settle time to half a second unless the test sets its own.
RenderRun sidebarRun(Env asked) {
    asked.emplace("ORLEN_VERIFY_SIDEBAR_SETTLE", "0.5");
    return RenderRun("ORLEN_VERIFY_SIDEBAR_RENDER", SidebarRenderVerify::logPrefix, std::move(asked));
}

TEST(CheckRenderRun, SidebarDockedInOneLook) {
    auto run = sidebarRun({{"ORLEN_VERIFY_APPEARANCE", "light"}});
    run.run();
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "wrote " + run.path("sidebar-light.png") + " 472x1800");
    // The crop is 528 pixels wide, 56 more than the 472 of the sidebar. Its height depends on
    // where the header lies, so it is left out of the comparison.
    EXPECT_EQ(lines[1].rfind("wrote " + run.path("sidebar-account-light.png") + " 528x", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("account crop light: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("menu: ", 0), 0u) << lines[3];
    EXPECT_EQ(run.pictures(), (Strings{"sidebar-account-light.png", "sidebar-light.png"}));

    // The crop is the foot of the whole picture; beyond the sidebar it is transparent.
    auto whole = qx::QXPixels::readPng(run.path("sidebar-light.png"));
    auto crop = qx::QXPixels::readPng(run.path("sidebar-account-light.png"));
    ASSERT_TRUE(whole && crop);
    EXPECT_EQ(crop->width, 528);
    // The last column, 527, lies past the sidebar's 472 pixels.
    EXPECT_EQ(crop->at(crop->width - 1, crop->height / 2).a, 0);
    // Rows are counted up from the bottom because the two pictures differ in height: ten rows
    // above the foot is the same spot in both. The three columns all lie within the sidebar.
    for (int x : {10, 100, 300})
        EXPECT_EQ(crop->at(x, crop->height - 10), whole->at(x, whole->height - 10)) << x;
}

TEST(CheckRenderRun, SidebarFloatingOnBlack) {
    auto run = sidebarRun({{"ORLEN_VERIFY_SIDEBAR_FLOATING", "1"}});
    run.run();
    const auto lines = run.lines();
    // The menu line comes once, after the first look's account crop, so the light look starts at
    // index 4.
    ASSERT_EQ(lines.size(), 7u);  // four for the first look, three for the second
    EXPECT_EQ(lines[0], "wrote " + run.path("sidebar-floating-dark.png") + " 2940x1912");
    EXPECT_EQ(lines[4], "wrote " + run.path("sidebar-floating-light.png") + " 2940x1912");
    EXPECT_EQ(lines[3].rfind("menu: ", 0), 0u);
    EXPECT_EQ(lines[6].rfind("account crop light: ", 0), 0u);
    auto whole = qx::QXPixels::readPng(run.path("sidebar-floating-dark.png"));
    ASSERT_TRUE(whole);
    const qx::QXPixels::Pixel black{0, 0, 0, 255};
    EXPECT_EQ(whole->at(4, 4), black);                       // the inset
    EXPECT_EQ(whole->at(whole->width - 4, 600), black);      // right of the sidebar
    // With two pixels a point, the inset of 14 points is 28 pixels and half of the 236-point width
    // is 236 pixels, so the sample lies at x = 264.
    EXPECT_FALSE(whole->at(28 + 236, 600) == black);         // the sidebar's middle, 14 pt in
}

}  // namespace
}  // namespace orlen
