// The launch record: files before launching has finished make a file launch
// (only local ones), the hub's window is opened or brought forward, and the
// services a file launch holds back start once with the hub's content.
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/QuickLaunch.hpp"
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"

namespace orlen {
namespace {

// Hub stands in for the app around a QuickLaunch. Its hooks write to counters and lists that the
// tests read back, while visible and minimized are the window state the hooks report to the launch
// record. A test sets those two flags by hand to put the window in the state it needs.
struct Hub {
    bool visible = false, minimized = false;
    int opened = 0, forward = 0, offers = 0, guards = 0;
    std::vector<std::vector<std::filesystem::path>> players;
    std::vector<std::string> marks;

    // The hooks capture this, so a Hub must stay in place and outlive the QuickLaunch made from
    // it. The tests declare the hub first, which makes it the last to be destroyed.
    QuickLaunch::Hooks hooks() {
        QuickLaunch::Hooks h;
        h.open = [this](std::vector<std::filesystem::path> files) { players.push_back(std::move(files)); };
        h.hubVisible = [this] { return visible; };
        h.hubMinimized = [this] { return minimized; };
        h.bringHubForward = [this] {
            ++forward;
            minimized = false;
            visible = true;
        };
        h.openHubWindow = [this] {
            ++opened;
            visible = true;
        };
        h.startBigScreenOffer = [this] { ++offers; };
        h.startBatteryGuard = [this] {
            // The order is checked inside the hook because the totals alone would not show it.
            // With the offer already counted this compares 1 with 0 + 1; a guard that came first
            // would compare 0 with 1 and fail.
            EXPECT_EQ(offers, guards + 1) << "the big-screen offer starts first";
            ++guards;
        };
        h.mark = [this](const std::string& line) { marks.push_back(line); };
        return h;
    }
};

QuickLaunch::Item local(const std::string& path) { return {"file://" + path, path}; }
// The empty second field is what tells a web address from a local file in these tests.
QuickLaunch::Item remote(const std::string& uri) { return {uri, {}}; }

TEST(QuickLaunch, FilesAtLaunchMakeAFileLaunchOnlyWhenOneIsLocal) {
    struct Case {
        const char* name;
        std::vector<QuickLaunch::Item> items;
        bool fileLaunch;
        std::vector<std::filesystem::path> opened;
        const char* line;
    };
    const std::vector<Case> cases{
        {"two films", {local("/m/a.mp4"), local("/m/b.mp4")}, true, {"/m/a.mp4", "/m/b.mp4"}, "odoc: 2 file(s) at launch"},
        {"a web address alone", {remote("https://x/a.mp4")}, false, {}, "odoc: 1 file(s) at launch"},
        {"a web address and a film", {remote("https://x/a.mp4"), local("/m/c.mkv")}, true, {"/m/c.mkv"},
         "odoc: 2 file(s) at launch"},
        {"nothing usable", {}, false, {}, "odoc: 0 file(s) at launch"},
    };
    for (const auto& c : cases) {
        Hub hub;
        QuickLaunch launch(hub.hooks(), {});
        // The items must arrive before finishLaunching to count as launch files; the next test
        // reverses the two calls.
        launch.received(c.items);
        EXPECT_EQ(launch.finishLaunching(), c.fileLaunch) << c.name;
        EXPECT_EQ(launch.launchedForFiles(), c.fileLaunch) << c.name;
        EXPECT_EQ(launch.gateClosed(), c.fileLaunch) << c.name;
        ASSERT_FALSE(hub.marks.empty()) << c.name;
        // The line counts what was received, not what was opened: a web address and a film give "2
        // file(s)" although just c.mkv reaches a player.
        EXPECT_EQ(hub.marks.front(), c.line) << c.name;
        if (c.opened.empty()) {
            EXPECT_TRUE(hub.players.empty()) << c.name;
        } else {
            ASSERT_EQ(hub.players.size(), 1u) << c.name << ": one window for all the files";
            EXPECT_EQ(hub.players[0], c.opened) << c.name;
        }
    }
}

TEST(QuickLaunch, FilesWhileRunningOnlyOpenAPlayer) {
    Hub hub;
    QuickLaunch launch(hub.hooks(), {});
    EXPECT_FALSE(launch.finishLaunching());
    EXPECT_TRUE(launch.received({local("/m/c.mp4")}));
    EXPECT_EQ(hub.marks.back(), "odoc: 1 file(s) while running");
    EXPECT_FALSE(launch.launchedForFiles());
    EXPECT_FALSE(launch.gateClosed());
    EXPECT_EQ(hub.players.size(), 1u);
    // Nothing to start: a normal launch started the hub's services itself.
    launch.startDeferredHubServices();
    EXPECT_EQ(hub.offers + hub.guards, 0);
}

TEST(QuickLaunch, OrlenHomeWakesTheHubAndItsServicesStartOnce) {
    for (bool headless : {false, true}) {
        Hub hub;
        EnvMap env;
        if (headless) env["ORLEN_VERIFY_HEADLESS"] = "1";
        QuickLaunch launch(hub.hooks(), QuickPlayerVerify::read(env).headless);
        launch.received({local("/m/a.mp4")});
        ASSERT_TRUE(launch.finishLaunching());

        launch.showHub();
        EXPECT_TRUE(launch.hubRequested());
        EXPECT_FALSE(launch.gateClosed());
        EXPECT_EQ(hub.opened, 1);
        launch.startDeferredHubServices();  // the content appears
        launch.startDeferredHubServices();  // and again in a later window
        EXPECT_EQ(hub.offers, headless ? 0 : 1);
        EXPECT_EQ(hub.guards, headless ? 0 : 1);
        // This holds in the headless round too, where neither service ran, so the flag records
        // that the step was taken and not that the services are running.
        EXPECT_TRUE(launch.hubServicesStarted());

        // Again: the same window comes forward, from the Dock's minimised state too.
        launch.showHub();
        // A minimised window reports itself as not visible. Going by visible alone would open a
        // second window here; the minimised flag has to send showHub to bringHubForward, so opened
        // stays 1 and forward reaches 2.
        hub.visible = false;
        hub.minimized = true;
        launch.showHub();
        EXPECT_EQ(hub.opened, 1);
        EXPECT_EQ(hub.forward, 2);
        EXPECT_FALSE(hub.minimized);
    }
}

TEST(QuickLaunch, TheChannelsCommandsWakeOnlyAHubThatIsNotOnScreen) {
    struct Case {
        const char* name;
        bool fileLaunch, requested, visible;
        int opens;
    };
    const std::vector<Case> cases{
        {"normal launch, hub on screen", false, false, true, 0},
        {"normal launch, hub closed", false, false, false, 1},
        {"file launch, asleep", true, false, false, 1},
        {"file launch, woken and on screen", true, true, true, 0},
    };
    for (const auto& c : cases) {
        Hub hub;
        QuickLaunch launch(hub.hooks(), {});
        if (c.fileLaunch) launch.received({local("/m/a.mp4")});
        launch.finishLaunching();
        if (c.requested) launch.showHub();
        // The showHub of the set-up may have counted already, so the counters are cleared to
        // measure showHubIfAsleep alone. visible is set after it because openHubWindow turns it
        // on.
        hub.opened = 0;
        hub.forward = 0;
        hub.visible = c.visible;
        launch.showHubIfAsleep();
        EXPECT_EQ(hub.opened + hub.forward, c.opens) << c.name;
    }
}

TEST(QuickLaunch, BeforeTheOpenerExistsShowingOnlyRecordsTheRequest) {
    Hub hub;
    auto hooks = hub.hooks();
    // An empty hook with no visible hub: showHub has nothing it can call, yet it must still note
    // the request and open the gate.
    hooks.openHubWindow = nullptr;
    QuickLaunch launch(std::move(hooks), {});
    launch.received({local("/m/a.mp4")});
    launch.finishLaunching();
    launch.showHub();
    EXPECT_TRUE(launch.hubRequested());
    EXPECT_FALSE(launch.gateClosed());
}

}  // namespace
}  // namespace orlen
