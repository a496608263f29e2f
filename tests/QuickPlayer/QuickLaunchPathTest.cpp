// The launch path in the real program on the test's own display and session
// bus: `orlen-player a.mp4 b.mp4` cold opens one player with both files and
// leaves the hub asleep until "Orlen Home" (app.orlen-home) wakes it; a web
// address alone opens the hub; a second `orlen-player c.mp4` hands its file
// to the running copy. The program quits itself (ORLEN_BENCH_QUIT_AFTER),
// closing its engines.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Environment.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "QuickMedia.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "OwnSessionBus.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::clip;

// The program's timing log: in its support folder (the data home's "Orlen"
// for an instance on screen, ORLEN_SUPPORT_DIR for a headless one). Complete
// lines only: the program may be writing the last one as it is read.
std::vector<std::string> marks(const std::filesystem::path& folder) {
    auto log = folder / "home/.local/share/Orlen/quickplayer.log";
    if (!std::filesystem::exists(log)) log = folder / "support/quickplayer.log";
    std::ifstream in(log);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line) && !in.eof();) {
        auto at = line.find("ms ");
        if (at != std::string::npos) out.push_back(line.substr(at + 3));
    }
    return out;
}

std::ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : it - lines.begin();
}

long count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// The index of the player window's first "window shown WxH" line, or -1.
std::ptrdiff_t shownAt(const std::vector<std::string>& lines) {
    auto it = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("window shown "); });
    return it == lines.end() ? -1 : it - lines.begin();
}

// The running copy's D-Bus name and object path (a test instance's own, from
// its support folder).
std::string applicationID(const std::filesystem::path& folder) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}((folder / "support").string()));
    return std::string(kBundleIdentifier) + ".test.h" + hex;
}

// The program's process id, from its timing log's first line ("pid=N").
std::optional<long> programPid(const std::filesystem::path& folder) {
    std::ifstream in(folder / "home/.local/share/Orlen/quickplayer.log");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    auto at = line.find(" pid=");
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(line.c_str() + at + 5, nullptr, 10);
}

// The files process `pid` has mapped, one line each.
std::string mappedFiles(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asks the running copy for an application action, as a menu item would.
test::ProcessResult activate(const std::filesystem::path& folder, const std::string& action) {
    auto id = applicationID(folder);
    std::string path = "/" + id;
    std::replace(path.begin(), path.end(), '.', '/');
    return test::run({"/usr/bin/gdbus", "call", "--session", "--dest", id, "--object-path", path, "--method",
                      "org.gtk.Actions.Activate", action, "[]", "{}"},
                     {}, 20);
}

class QuickLaunchPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        if (!std::filesystem::exists(test::playerBinary())) GTEST_SKIP() << "the program is not built";
    }
    std::map<std::string, std::optional<std::string>> env(const std::filesystem::path& folder, double quitAfter) {
        auto e = test::instanceEnv(folder);
        e["ORLEN_BENCH_QUIT_AFTER"] = std::to_string(quitAfter);
        return e;
    }
};

TEST_F(QuickLaunchPathTest, AColdFileLaunchKeepsTheHubAsleepUntilOrlenHome) {
    for (bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "on screen");
        auto folder = test::freshFolder("quick-launch-cold");
        auto e = env(folder, 12);
        if (headless) e["ORLEN_VERIFY_HEADLESS"] = "1";
        auto program = std::async(std::launch::async, [&] {
            return test::run({test::playerBinary().string(), clip("languages.mp4").string(), clip("hour.mp4").string()}, e,
                             60);
        });
        ASSERT_TRUE(test::pollFor([&] { return shownAt(marks(folder)) != -1; }, 30));
        auto early = marks(folder);
        // Shown once: at the film's shape (320 x 240 raised to 480 x 360)
        // when its size was known first (the file's header, or the picture's
        // first reconfigure); at the first 960 x 540 only when the 1.2 s show
        // fallback came before either (a slow open on a loaded machine).
        auto shown = shownAt(early);
        auto sized = std::find_if(early.begin(), early.end(), [](auto& l) {
            return l == "size from the file's header 320x240" || l.starts_with("video reconfig 320x240 ");
        }) - early.begin();
        EXPECT_EQ(early[shown], sized < shown ? "window shown 480x360" : "window shown 960x540") << "sized at " << sized;
        auto odoc = indexOf(early, "odoc: 2 file(s) at launch");
        auto finished = indexOf(early, "did finish launching (quick: opened by a file, hub asleep)");
        ASSERT_GE(odoc, 0);
        ASSERT_GE(finished, 0);
        EXPECT_LT(odoc, finished);
        EXPECT_NE(indexOf(early, "app init"), -1);
        EXPECT_LT(indexOf(early, "app init"), indexOf(early, "app init: done"));
        // The window's renderer is made before the window is shown.
        auto realized = indexOf(early, "window realized (renderer ready)");
        ASSERT_NE(realized, -1);
        EXPECT_LT(realized, shown);
#if defined(__x86_64__)
        // A player on screen has not loaded the web engine (the hub's pages
        // load it when they are first made).
        if (!headless) {
            auto pid = programPid(folder);
            ASSERT_TRUE(pid.has_value());
            auto maps = mappedFiles(*pid);
            EXPECT_NE(maps.find("libmpv"), std::string::npos);
            EXPECT_EQ(maps.find("libwebkitgtk-6.0"), std::string::npos);
            EXPECT_EQ(maps.find("libjavascriptcoregtk-6.0"), std::string::npos);
        }
#endif

        // "Orlen Home" twice: the hub's services start once (none headless).
        if (!headless) {
            auto r = activate(folder, "orlen-home");
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_TRUE(test::pollFor([&] { return count(marks(folder), "hub services started (big-screen offer, battery guard)") == 1; },
                orlen::test::loopWaitCeiling));
            r = activate(folder, "orlen-home");
            ASSERT_EQ(r.status, 0) << r.err;
        }
        auto result = program.get();
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0) << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
        auto lines = marks(folder);
        EXPECT_EQ(count(lines, "hub services started (big-screen offer, battery guard)"), headless ? 0 : 1);
        EXPECT_EQ(count(lines, "quit: 1 engine(s) closed"), 1);
        // One player window for both files, shown once.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("window built"); }), 1);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("window shown"); }), 1);
    }
}

TEST_F(QuickLaunchPathTest, AWebAddressAloneOpensTheHub) {
    auto folder = test::freshFolder("quick-launch-web");
    auto result = test::run({test::playerBinary().string(), "https://x.invalid/a.mp4"}, env(folder, 3), 60);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    auto lines = marks(folder);
    EXPECT_NE(indexOf(lines, "odoc: 1 file(s) at launch"), -1);
    EXPECT_NE(indexOf(lines, "did finish launching (hub)"), -1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("window built"); }), 0);
}

TEST_F(QuickLaunchPathTest, ASecondLaunchHandsItsFileToTheRunningCopy) {
    auto folder = test::freshFolder("quick-launch-running");
    auto e = env(folder, 10);
    auto program = std::async(std::launch::async, [&] {
        return test::run({test::playerBinary().string(), clip("languages.mp4").string()}, e, 60);
    });
    ASSERT_TRUE(test::pollFor([&] { return count(marks(folder), "did finish launching (quick: opened by a file, hub asleep)") == 1; }, 30));
    auto second = test::run({test::playerBinary().string(), clip("hour.mp4").string()}, e, 30);
    EXPECT_EQ(second.status, 0) << second.err;
    ASSERT_TRUE(test::pollFor([&] { return count(marks(folder), "odoc: 1 file(s) while running") == 1; },
        orlen::test::loopWaitCeiling));
    auto result = program.get();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    auto lines = marks(folder);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("window built"); }), 2);
    EXPECT_EQ(count(lines, "quit: 2 engine(s) closed"), 1);
}

}  // namespace
}  // namespace orlen
