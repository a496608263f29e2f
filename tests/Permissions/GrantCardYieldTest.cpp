// The grant card's yield rule over made-up window lists, the names shown for
// a dragged item, and the self-test's own verdicts where no display exists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <gdk/gdk.h>

#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"
#include "PermissionsSelftest/QXDragHelperSelftest.hpp"
#include "support/GrantRouteFixtures.hpp"
#include "support/TestEnv.hpp"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// Fields in order: process id, name, layer, frame. This is the settings' main window, x 400 to
// 1154 and y 100 to 988; the other windows in the lists are placed over it or clear of it.
const QXWindowInfo S{500, "System Settings", 0, {400, 100, 754, 888}};
const QXWindowInfo panel{900, "Example", 3, {600, 900, 380, 84}};

// The list runs from front to back. The settings process is 500 by default and the card's own is
// 900; an empty secure means that nobody holds secure input.
std::optional<std::string> reason(const std::vector<QXWindowInfo>& list, std::optional<int> secure = {},
                                  std::optional<int> settings = 500) {
    return QXDragYield::yieldReason(list, settings, 900, secure);
}

}  // namespace

TEST(GrantCardYield, TheRulesInOrderGiveTheirReasons) {
    const QXWindowInfo unnamed{777, "", 0, {650, 380, 300, 200}};
    struct Row {
        const char* what;
        std::vector<QXWindowInfo> list;
        std::optional<int> secure;
        std::optional<std::string> expected;
    };
    // An authorization window is named before the plain dialog rule is asked: the window in the
    // second row would satisfy both. The password window ends at x = 400, where the settings
    // begin, and still counts, so that rule needs no overlap. The settings' own dialog overlaps
    // the main window by only 13, from 1141 to 1154. A width of 119 and a height of 79 fall below
    // the smallest size that counts.
    const std::vector<Row> rows = {
        {"the card itself never counts", {panel, S}, {}, std::nullopt},
        {"an unlock dialog over the window", {panel, {501, "Privacy & Security", 0, {650, 380, 260, 337}}, S}, {},
         "authorization window (Privacy & Security)"},
        {"the settings' own window above its main one", {panel, {500, "System Settings", 0, {1141, 367, 260, 337}}, S},
         {}, "dialog over System Settings (its own)"},
        {"an unnamed window in front", {unnamed, S}, {}, "dialog over System Settings (pid 777)"},
        {"the same window behind", {S, unnamed}, {}, std::nullopt},
        {"a password window on any layer", {{88, "SecurityAgent", 1000, {0, 0, 400, 300}}, S}, {},
         "authorization window (SecurityAgent)"},
        {"secure input elsewhere", {S}, 501, "secure input held by pid 501"},
        {"secure input here", {S}, 900, std::nullopt},
        {"a floating bar of another app", {{333, "Notes", 3, {600, 120, 500, 120}}, S}, {}, std::nullopt},
        {"a small prompt is ignored", {{88, "SecurityAgent", 0, {0, 0, 119, 300}}, S}, {}, std::nullopt},
        {"a small window in front is ignored", {{777, "", 0, {650, 380, 300, 79}}, S}, {}, std::nullopt},
        {"a named window in front", {{42, "Editor", 0, {650, 380, 300, 200}}, S}, {}, "dialog over System Settings (Editor)"},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.list, r.secure), r.expected) << r.what;
}

TEST(GrantCardYield, APolkitAgentAnywhereYieldsAndBadSizesNeverCount) {
    for (const char* agent : {"polkit-gnome-authentication-agent-1", "polkit-kde-authentication-agent-1", "lxpolkit",
                              "mate-polkit", "xfce-polkit"}) {
        // Placed from x = 1500, clear of the settings' right edge at 1154: a password prompt needs
        // no overlap, no settings process and no place in front.
        const QXWindowInfo prompt{4321, agent, 0, {1500, 900, 420, 200}};
        EXPECT_EQ(reason({prompt}, {}, std::nullopt), "authorization window (" + std::string(agent) + ")");
        EXPECT_EQ(reason({S, prompt}), "authorization window (" + std::string(agent) + ")") << "behind counts too";
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN makes these size comparisons false, so a test for being too small would let it pass; a
    // window has to prove that it is large enough. The negative pair would pass a test by area,
    // since -400 * -300 is positive. In the last frame the size is good and the position alone is
    // NaN.
    for (QXRect bad : {QXRect{0, 0, nan, 300}, QXRect{0, 0, 400, nan}, QXRect{0, 0, -400, -300}, QXRect{nan, 0, 400, 300}}) {
        EXPECT_EQ(reason({{4321, "lxpolkit", 0, bad}}, {}, std::nullopt), std::nullopt);
        EXPECT_EQ(reason({{777, "", 0, bad}, S}), std::nullopt);
        EXPECT_EQ(QXDragYield::settingsMainWindow({{500, "System Settings", 0, bad}}, 500), std::nullopt);
    }
    // Without a settings process only the first two rules can speak.
    EXPECT_EQ(reason({{777, "", 0, {650, 380, 300, 200}}, S}, {}, std::nullopt), std::nullopt);
    EXPECT_EQ(QXPermissionDragHelper::settingsPID(), std::nullopt);
    EXPECT_EQ(QXPermissionDragHelper::secureInputPID(), std::nullopt);
}

TEST(GrantCardNames, DesktopEntriesAppFoldersAndBareProgramsAndAFifoIsNeverOpened) {
    EXPECT_EQ(QXPermissionDragHelper::displayName("/opt/QX Capture/bin/QX Capture"), "QX Capture");
    EXPECT_EQ(QXPermissionDragHelper::displayName("/Applications/Example.app"), "Example");
    // A path ending in a slash has an empty filename() in std::filesystem, so the slash has to go
    // before the name is taken.
    EXPECT_EQ(QXPermissionDragHelper::displayName("/Applications/Example.app/"), "Example");
    EXPECT_EQ(QXPermissionDragHelper::displayName("/opt/Example.APP"), "Example.APP") << "the extension is exact";
    const fs::path dir = orlen::test::freshFolder("names");
    {
        // Each stream is a temporary and closes at the end of its statement, so the files are
        // complete before displayName reads them.
        std::ofstream(dir / "foo.desktop") << "[Desktop Entry]\nType=Application\nName=Foo\nExec=foo\n";
        std::ofstream(dir / "empty.desktop") << "[Desktop Entry]\nType=Application\nName=\n";
        std::ofstream(dir / "broken.desktop") << "not a key file \xff\n";
    }
    EXPECT_EQ(QXPermissionDragHelper::displayName(dir / "foo.desktop"), "Foo");
    // An entry that yields no name falls back to the file name with its extension, so there is
    // still something to show.
    EXPECT_EQ(QXPermissionDragHelper::displayName(dir / "empty.desktop"), "empty.desktop");
    EXPECT_EQ(QXPermissionDragHelper::displayName(dir / "broken.desktop"), "broken.desktop");
    EXPECT_EQ(QXPermissionDragHelper::displayName(dir / "missing.desktop"), "missing.desktop");
    // A FIFO would block the main loop at its opening and its reading: it is
    // answered by its name without waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.desktop").c_str(), 0600), 0);
    EXPECT_EQ(QXPermissionDragHelper::displayName(dir / "pipe.desktop"), "pipe.desktop");
    fs::create_directory(dir / "folder.desktop");
    EXPECT_EQ(QXPermissionDragHelper::displayName(dir / "folder.desktop"), "folder.desktop");
}

// No display here: every rule holds, and the focus case fails by its own name.
TEST(GrantCardSelftest, WithoutADisplayOnlyTheFocusCaseFailsAndABrokenSidebarIsNamed) {
    ASSERT_EQ(gdk_display_get_default(), nullptr);
    // A helper under the build tree, installed as safely as the real one.
    const orlen::test::HelperInstall install("orlen", "grant-card-selftest");
    const fs::path helper = install.helper;
    std::ostringstream out;
    EXPECT_FALSE(QXDragHelperSelftest::selftest(out, helper));
    const std::string line = out.str();
    // Compared whole: a second failing case would add its name to this line, so the match also
    // shows that no other case failed.
    EXPECT_EQ(line, "drag-helper selftest FAILED: key: a freshly revealed card takes no focus\n");

    // A sidebar constant of 200 centres the card 11 off the list column.
    auto narrowSidebar = [](double h, const QXRect& s, const QXRect& v, std::optional<double> w) {
        // The centre lies at x + (width + sidebar) / 2, so taking 200 for 222 moves it by half of
        // 22. The other arguments pass through unchanged.
        return QXPermissionDragHelper::place(h, s, v, w, 200);
    };
    std::ostringstream broken;
    EXPECT_FALSE(QXDragHelperSelftest::selftest(broken, helper, narrowSidebar));
    EXPECT_EQ(broken.str(),
              "drag-helper selftest FAILED: docked panel sits under the list column, not the sidebar; "
              "glass: 380pt and centered on the list column; key: a freshly revealed card takes no focus\n");
}
