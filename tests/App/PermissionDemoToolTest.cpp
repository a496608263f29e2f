// The drag demo past its gate, in this process with the session's idle time
// handed in: too short a rest refuses, an unknown pane is bad input, and a
// pane whose grant is already held (screen capture under X11) shows the card
// in the wizard's window for the ticks asked and passes; every line goes to
// the demo's file too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "App/PermissionLintTool.hpp"
#include "PermissionKitDemo/PermissionDemoTool.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/WindowTracker.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

extern char** environ;

namespace orlen {
namespace {

namespace fs = std::filesystem;

ORLEN_TEST_FILE_DRAWS();

struct DemoRig {
    fs::path home = test::freshFolder("drag-demo");
    NotificationCenter notifications;
    WindowTracker windows{notifications};
    PreferenceStores preferences{home / "prefs", Defaults::Mode::Memory, notifications};
    EnvMap environment = [] {
        EnvMap env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto at = entry.find('=');
            if (at != std::string::npos) env[entry.substr(0, at)] = entry.substr(at + 1);
        }
        env["QX_DRAG_DEMO"] = "1";
        return env;
    }();
    EntryServices services{notifications, windows, preferences, environment, std::make_shared<MemoryKeychain>(),
                           nullptr};
    std::ostringstream out, err;

    int drag(const std::string& pane, std::vector<std::string> args, double idle) {
        out.str("");
        return PermissionDemoTool::drag(pane, args, services, PermissionLintTool::demoLayers(services), idle, out,
                                        err);
    }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(PermissionDemoTool, TheDragDemoGatePaneAndAHeldGrantsPlacement) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    DemoRig rig;
    EXPECT_EQ(rig.drag("accessibility", {"p", "--drag-demo"}, 119.5), 9);
    EXPECT_EQ(rig.out.str(), "{\"refused\":\"needs QX_DRAG_DEMO=1 and 120 s with nobody at this computer\",\"idle_s\":119}\n");

    EXPECT_EQ(rig.drag("camera", {"p", "--drag-demo", "camera"}, 600), 2);
    EXPECT_EQ(rig.out.str(),
              "{\"error\":\"unknown pane camera; use accessibility, screenRecording, inputMonitoring or "
              "fullDiskAccess\"}\n");

    const auto folder = rig.home / "out";
    fs::create_directories(folder);
    const int status = rig.drag("screenRecording",
                                {"p", "--drag-demo", "screenRecording", "--seconds", "3", "--out", folder.string()}, 600);
    const auto got = lines(rig.out.str());
    ASSERT_EQ(got.size(), 5u) << rig.out.str() << rig.err.str();
    EXPECT_TRUE(std::regex_match(got[0], std::regex(R"(\{"pane":"screenRecording","title":"Screen Recording","os":".+","bundle":".+","granted_at_start":true\})")))
        << got[0];
    for (int t = 1; t <= 3; ++t)
        EXPECT_TRUE(got[t].starts_with("{\"t\":" + std::to_string(t) + ",")) << got[t];
    // The card fades in within the first second: from the second tick on it stands in the window.
    EXPECT_NE(got[3].find("\"placement\":\"in-window\""), std::string::npos) << got[3];
    EXPECT_NE(got[3].find("\"settings\":null,\"docked_under\":null"), std::string::npos) << got[3];
    EXPECT_TRUE(std::regex_search(got[3], std::regex(R"("panel":\[-?[0-9]+,-?[0-9]+,[1-9][0-9]*,[1-9][0-9]*\])")))
        << got[3];
    EXPECT_TRUE(std::regex_match(got[4], std::regex(R"re(\{"done":true,"auth_dialog_seen":false,"granted":true,"panel_ticks":[1-3],"off_ticks":0,"verdict":"placement PASS \(grant already held, so no grant measured\)"\})re")))
        << got[4];
    EXPECT_EQ(status, 0);
    std::stringstream file;
    file << std::ifstream(folder / "drag-demo.jsonl").rdbuf();
    EXPECT_EQ(file.str(), rig.out.str());
}

}  // namespace
}  // namespace orlen
