#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/AppDelegate.hpp"
#include "Shell/OrlenLiveWork.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Trace = std::vector<std::string>;

struct FakeControl : AppControl {
    Trace& trace;
    bool window = false;
    std::optional<std::string> reopenError;
    int terminates = 0, reopens = 0;
    explicit FakeControl(Trace& t) : trace(t) {}
    void setActivationPolicy(SwitcherGate::Policy p) override {
        trace.push_back(std::string("policy ") + SwitcherGate::name(p));
    }
    void startSwitcherGate() override { trace.push_back("gate"); }
    void installTerminationSignal() override { trace.push_back("sigterm"); }
    void startDiagnostics() override { trace.push_back("diagnostics"); }
    void terminate() override {
        ++terminates;
        trace.push_back("terminate");
    }
    bool hasCountingWindow() override { return window; }
    std::optional<std::string> reopenInBackground() override {
        ++reopens;
        return reopenError;
    }
};

// Every slot records its call; quickLaunchFinished answers `files`.
AppHooks recordingHooks(Trace& t, bool files, std::function<void()>* deferred) {
    AppHooks h;
    auto rec = [&t](const char* name) { return [&t, name] { t.push_back(name); }; };
    h.timingMark = [&t](const std::string& m) { t.push_back("mark " + m); };
    h.registerLinkHandler = rec("links");
    h.registerOpenHandler = rec("odoc");
    h.touchReadyInstall = [&t](const std::string& app, bool, bool) { t.push_back("touch " + app); };
    h.feedbackActivate = [&t](const std::string& app, const std::string& key) { t.push_back("feedback " + app + " " + key); };
    h.quickLaunchFinished = [&t, files] {
        t.push_back("quicklaunch");
        return files;
    };
    h.updaterConnect = [&t](const std::string& app, std::function<bool()>) { t.push_back("updater " + app); };
    h.updateExperienceAdopt = [&t](const std::string& app) { t.push_back("experience " + app); };
    h.cloudSyncStartAutoPush = rec("autopush");
    h.installUpdaterDialogs = rec("dialogs");
    h.updaterStart = rec("updater start");
    h.markMigrateToShippedOnce = rec("migrate");
    h.markApply = rec("mark apply");
    h.playColorPull = rec("play colour");
    h.quickPlayerAfterFirstPixels = [&t, deferred](std::function<void()> work) {
        t.push_back("after first pixels");
        *deferred = std::move(work);
    };
    h.appearanceApply = rec("appearance");
    h.permissionsConfigure = [&t](bool write) { t.push_back(write ? "permissions write" : "permissions"); };
    h.pellimarRecordInstalledBinary = rec("pellimar");
    h.batteryRenderCards = [&t](const std::string& f) { t.push_back("cards " + f); };
    h.comingSoonRenderStartIfAsked = rec("render soon");
    h.homeRenderStartIfAsked = rec("render home");
    h.settingsRenderStartIfAsked = rec("render settings");
    h.bigScreenOfferStart = rec("big screen");
    h.batteryGuardStart = rec("battery");
    return h;
}

struct Launch {
    Trace trace;
    std::function<void()> deferred;
    FakeControl control{trace};
    AppHooks hooks;
    Defaults defaults{"delegate", test::freshFolder("defaults"), Defaults::Mode::Memory};
    std::unique_ptr<AppDelegate> delegate;

    Launch(EnvMap env, std::vector<std::string> args = {"orlen-player"}, bool files = false, double check = 0.05) {
        hooks = recordingHooks(trace, files, &deferred);
        AppDelegate::Options options;
        options.windowCheckDelay = check;
        options.feedbackIngestKey = "k";
        delegate = std::make_unique<AppDelegate>(control, hooks, std::move(env), std::move(args), defaults, options);
    }
    Trace run() {
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        return trace;
    }
};

bool has(const Trace& t, const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); }

TEST(AppDelegate, NormalLaunchRunsEveryStepInOrder) {
    Launch launch(EnvMap{});
    Trace want = {"gate", "links", "mark will finish launching", "odoc", "sigterm", "touch Orlen Player", "diagnostics",
                  "feedback orlen-player k", "quicklaunch", "mark did finish launching (hub)", "updater orlen-player",
                  "experience Orlen Player", "autopush", "dialogs", "updater start", "migrate", "mark apply",
                  "play colour", "appearance", "permissions write", "pellimar", "render soon", "render home",
                  "render settings", "big screen", "battery"};
    EXPECT_EQ(launch.run(), want);
}

TEST(AppDelegate, ConditionsOfTheLaunchSteps) {
    struct Row {
        const char* name;
        EnvMap env;
        std::vector<std::string> args;
        std::vector<std::string> present, absent;
    };
    const Row rows[] = {
        {"headless exactly 1",
         {{"ORLEN_VERIFY_HEADLESS", "1"}},
         {},
         {"policy prohibited", "render settings"},
         {"gate", "big screen", "battery"}},
        {"headless with a trailing space is not headless",
         {{"ORLEN_VERIFY_HEADLESS", "1 "}},
         {},
         {"gate", "big screen", "battery"},
         {"policy prohibited"}},
        {"unmatched -- argument",
         {},
         {"--no-such-flag"},
         {"sigterm", "diagnostics", "updater orlen-player", "updater start"},
         {"touch Orlen Player", "feedback orlen-player k", "autopush"}},
        {"test instance without the verify jar",
         {{"ORLEN_VERIFY_MAXLIFE", "30"}},
         {},
         {"pellimar", "touch Orlen Player"},
         {"autopush"}},
        {"test instance with the verify jar", {{"ORLEN_VERIFY_CAPTURE", "1"}}, {}, {}, {"autopush", "pellimar"}},
        {"no apply", {{"ORLEN_VERIFY_NOAPPLY", ""}}, {}, {"appearance"}, {"migrate", "mark apply", "play colour"}},
        {"battery cards", {{"ORLEN_PROBE_BATTERY_CARDS", "/tmp/cards"}}, {}, {"cards /tmp/cards"}, {"autopush"}},
    };
    for (auto& row : rows) {
        std::vector<std::string> args = {"orlen-player"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Launch launch(row.env, args);
        auto t = launch.run();
        for (auto& p : row.present) EXPECT_TRUE(has(t, p)) << row.name << ": missing " << p;
        for (auto& a : row.absent) EXPECT_FALSE(has(t, a)) << row.name << ": unexpected " << a;
    }
}

TEST(AppDelegate, LaunchThatOpenedFilesLeavesTheHubAsleep) {
    Launch launch({}, {"orlen-player"}, /*files*/ true);
    auto t = launch.run();
    EXPECT_TRUE(has(t, "mark did finish launching (quick: opened by a file, hub asleep)"));
    EXPECT_TRUE(has(t, "after first pixels"));
    EXPECT_FALSE(has(t, "mark apply"));
    EXPECT_FALSE(has(t, "big screen"));
    ASSERT_TRUE(launch.deferred);
    launch.deferred();
    auto n = launch.trace.size();
    EXPECT_EQ(Trace(launch.trace.end() - 3, launch.trace.end()), (Trace{"migrate", "mark apply", "play colour"}));
    MainQueue::runFor(0.15);
    EXPECT_EQ(launch.control.reopens, 0) << "a window check ran for a launch that left the hub asleep";
    EXPECT_EQ(launch.trace.size(), n);
}

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        Log::setSink([](std::string_view l, void* self) { static_cast<LogCapture*>(self)->lines.emplace_back(l); }, this);
    }
    ~LogCapture() { Log::setSink(nullptr, nullptr); }
    int count(const std::string& needle) const {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
    }
};

TEST(AppDelegate, WindowCheckAfterLaunch) {
    struct Row {
        bool window;
        std::optional<std::string> error;
        int reopens, noWindowLines, failedLines;
    };
    for (auto row : {Row{true, {}, 0, 0, 0}, Row{false, {}, 1, 1, 0}, Row{false, "refused", 1, 1, 1}}) {
        LogCapture log;
        Launch launch(EnvMap{});
        launch.control.window = row.window;
        launch.control.reopenError = row.error;
        launch.run();
        EXPECT_EQ(launch.control.reopens, 0) << "checked before the delay";
        MainQueue::runFor(0.2);
        EXPECT_EQ(launch.control.reopens, row.reopens);
        EXPECT_EQ(log.count("ORLEN_LAUNCH: no window 2 s after launch; asking for a reopen in the background"),
                  row.noWindowLines);
        EXPECT_EQ(log.count("ORLEN_LAUNCH: reopen failed: refused"), row.failedLines);
    }
}

TEST(AppDelegate, BenchQuit) {
    EXPECT_EQ(AppDelegate::benchQuitAfter({{"ORLEN_BENCH_QUIT_AFTER", "2.5"}}), 2.5);
    for (const char* bad : {"", "2.5s", " 2", "two", "2,5"})
        EXPECT_FALSE(AppDelegate::benchQuitAfter({{"ORLEN_BENCH_QUIT_AFTER", bad}})) << bad;
    EXPECT_FALSE(AppDelegate::benchQuitAfter({}));

    Launch launch(EnvMap{{"ORLEN_BENCH_QUIT_AFTER", "0.1"}});
    launch.control.window = true;
    launch.run();
    EXPECT_EQ(launch.control.terminates, 0);
    EXPECT_TRUE(MainQueue::runUntil([&] { return launch.control.terminates == 1; }, 2));
    auto t = launch.trace;
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], "mark bench quit");
    EXPECT_EQ(t.back(), "terminate");
}

TEST(AppDelegate, ShouldTerminate) {
    for (bool restoreWired : {false, true}) {
        Launch launch(EnvMap{});
        EXPECT_EQ(launch.delegate->applicationShouldTerminate([](bool) { FAIL() << "no reply expected"; }),
                  AppDelegate::TerminateReply::now);

        launch.defaults.set(AppDelegate::clamshellEnabledKey, true);
        int restores = 0;
        if (restoreWired)
            launch.hooks.clamshellRestore = [&](std::function<void()> done) {
                ++restores;
                done();
            };
        std::vector<bool> replies;
        EXPECT_EQ(launch.delegate->applicationShouldTerminate([&](bool ok) { replies.push_back(ok); }),
                  AppDelegate::TerminateReply::later);
        EXPECT_TRUE(replies.empty()) << "replied before the restore ran";
        MainQueue::runUntil([&] { return !replies.empty(); }, 1);
        EXPECT_EQ(replies, std::vector<bool>{true});
        EXPECT_EQ(restores, restoreWired ? 1 : 0);
    }
}

TEST(AppDelegate, HeldQuitNeverAnswers) {
    Launch launch(EnvMap{{"ORLEN_VERIFY_QUITHANG", "1"}});
    bool replied = false;
    EXPECT_EQ(launch.delegate->applicationShouldTerminate([&](bool) { replied = true; }),
              AppDelegate::TerminateReply::later);
    MainQueue::runFor(0.2);
    EXPECT_FALSE(replied);
}

TEST(AppDelegate, LastWindowClosedQuitsOnlyWhenEveryQuickPlayerIsShown) {
    Launch launch(EnvMap{});
    EXPECT_TRUE(launch.delegate->applicationShouldTerminateAfterLastWindowClosed());
    struct Row {
        std::vector<bool> shown;
        bool quits;
    };
    for (auto row : {Row{{}, true}, Row{{true, true}, true}, Row{{true, false}, false}}) {
        launch.hooks.quickPlayerControllersShown = [row] { return row.shown; };
        EXPECT_EQ(launch.delegate->applicationShouldTerminateAfterLastWindowClosed(), row.quits);
    }
}

TEST(OrlenLiveWork, HoldReasonRule) {
    struct Row {
        bool watching;
        std::optional<double> watchingAgo, remoteAgo;
        std::optional<std::string> want;
    };
    const Row rows[] = {
        {true, 0, {}, "a film is playing"},
        {true, 15, {}, "a film is playing"},
        {true, 16, {}, std::nullopt},
        {true, -1, {}, std::nullopt},
        {false, 1, {}, std::nullopt},
        {false, {}, 599, "the remote was used 9 min ago"},
        {false, {}, 600, "the remote was used 10 min ago"},
        {false, {}, 601, std::nullopt},
        {false, {}, -0.5, std::nullopt},
        {true, 16, 59, "the remote was used 0 min ago"},
        {false, {}, {}, std::nullopt},
    };
    for (auto& r : rows) EXPECT_EQ(OrlenLiveWork::holdReason(r.watching, r.watchingAgo, r.remoteAgo), r.want);
}

TEST(OrlenLiveWork, ReadingsFeedTheUpdaterHook) {
    LogCapture log;
    OrlenLiveWork::reset();
    EXPECT_FALSE(OrlenLiveWork::holdReason());
    OrlenLiveWork::noteWatching(true);
    EXPECT_EQ(OrlenLiveWork::holdReason(), "a film is playing");
    EXPECT_EQ(log.count("[QXUpdate] live work: a film is playing"), 1);
    OrlenLiveWork::reset();
    OrlenLiveWork::noteRemoteCommand();
    EXPECT_EQ(OrlenLiveWork::holdReason(), "the remote was used 0 min ago");
    OrlenLiveWork::reset();
}

TEST(OrlenLiveWork, SnapshotAgesTheFilmAndReportsTheRemoteAge) {
    OrlenLiveWork::reset();
    EXPECT_FALSE(OrlenLiveWork::snapshot().watching);
    EXPECT_FALSE(OrlenLiveWork::snapshot().remoteAgo);
    OrlenLiveWork::notePlaying();
    OrlenLiveWork::noteRemoteCommand();
    double now = OrlenLiveWork::uptime();
    EXPECT_TRUE(OrlenLiveWork::snapshotAt(now + 14.9).watching);
    EXPECT_FALSE(OrlenLiveWork::snapshotAt(now + 16).watching);
    EXPECT_FALSE(OrlenLiveWork::snapshotAt(now - 5).watching);  // a stamp from the future is stale
    auto later = OrlenLiveWork::snapshotAt(now + 30);
    ASSERT_TRUE(later.remoteAgo);
    EXPECT_NEAR(*later.remoteAgo, 30, 0.5);
    OrlenLiveWork::noteWatching(false);  // a probe that saw no playing video
    EXPECT_FALSE(OrlenLiveWork::snapshot().watching);
    OrlenLiveWork::reset();
}

}  // namespace
}  // namespace orlen
