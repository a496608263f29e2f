#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/LiveWorkPolicy.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/AppDelegate.hpp"
#include "ShellVerify/ShellVerify.hpp"
#include "Shell/LifeCycle.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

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

// Every launch service, recording each call; the Quick Player's launch
// answers `files` (a launch made to open files).
struct Recorder final : LaunchTiming, LinkRouter, TouchSupport, FeedbackReporter, QuickPlayerLaunch,
                        UpdaterLaunch, CloudSync, BrandLaunch, AppearanceLaunch, PermissionsLaunch, InstallRecord,
                        RenderJobs, ScreenGuards, ClamshellQuit {
    Trace& t;
    bool files = false;
    std::function<void()>* deferred;
    std::vector<bool> shown;
    int restores = 0;
    // When set, a restore keeps its answer here instead of giving it.
    bool holdRestores = false;
    std::function<void()> heldRestore;
    Recorder(Trace& trace, bool f, std::function<void()>* d) : t(trace), files(f), deferred(d) {}

    void mark(const std::string& m) override { t.push_back("mark " + m); }
    void registerHandler() override { t.push_back("links"); }
    void handle(const std::string&) override {}
    bool presentsWindow() const override { return false; }
    void install(const std::string& app, bool, bool) override { t.push_back("touch " + app); }
    void activate(const std::string& app, const std::string& key) override { t.push_back("feedback " + app + " " + key); }
    bool launchFinished() override {
        t.push_back("quicklaunch");
        return files;
    }
    void afterFirstPixels(std::function<void()> work) override {
        t.push_back("after first pixels");
        *deferred = std::move(work);
    }
    std::vector<bool> controllersShown() override { return shown; }
    void connect(const std::string& app, std::function<bool()> live) override {
        t.push_back("updater " + app);
        liveWork = std::move(live);
    }
    // What the updater asks before it installs.
    std::function<bool()> liveWork;
    void adoptExperience(const std::string& app, const OrlenBrand::Color& accent) override {
        t.push_back("experience " + app);
        this->accent = accent;
    }
    std::optional<OrlenBrand::Color> accent;
    void installDialogs() override { t.push_back("dialogs"); }
    void start() override { t.push_back("updater start"); }
    void startAutoPush() override { t.push_back("autopush"); }
    void migrateMarkToShippedOnce() override { t.push_back("migrate"); }
    void applyMark() override { t.push_back("mark apply"); }
    void pullPlayColor() override { t.push_back("play colour"); }
    void apply() override { t.push_back("appearance"); }
    void configure(bool write) override { t.push_back(write ? "permissions write" : "permissions"); }
    void recordInstalledBinary() override { t.push_back("pellimar"); }
    void batteryCards(const std::string& f) override { t.push_back("cards " + f); }
    void comingSoonIfAsked() override { t.push_back("render soon"); }
    void homeIfAsked() override { t.push_back("render home"); }
    void settingsIfAsked() override { t.push_back("render settings"); }
    void startBigScreenOffer() override { t.push_back("big screen"); }
    void startBatteryGuard() override { t.push_back("battery"); }
    void restore(std::function<void()> done) override {
        ++restores;
        if (holdRestores)
            heldRestore = std::move(done);
        else
            done();
    }

    LaunchServices services() {
        LaunchServices s{*this, *this, opener, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this};
        return s;
    }
    // The file opener registers through its own object, so the trace tells the
    // two registrations apart.
    struct Opener : FileOpener {
        Trace& t;
        explicit Opener(Trace& trace) : t(trace) {}
        void registerHandler() override { t.push_back("odoc"); }
        void open(const std::vector<std::string>&) override {}
    } opener{t};
};

struct Launch {
    double checkDelay;
    Trace trace;
    std::function<void()> deferred;
    FakeControl control{trace};
    Recorder services;
    LifeCycle life;
    Defaults defaults{"delegate", test::freshFolder("defaults"), Defaults::Mode::Memory};
    OrlenLiveWork liveWork;
    ManualTimeline checks;
    std::unique_ptr<AppDelegate> delegate;

    Launch(EnvMap env, std::vector<std::string> args = {"orlen-player"}, bool files = false,
           double check = AppDelegate::Options{}.windowCheckDelay)
        : checkDelay(check), services(trace, files, &deferred) {
        AppDelegate::Options options;
        options.windowCheckDelay = check;
        options.feedbackIngestKey = "k";
        delegate = std::make_unique<AppDelegate>(control, services.services(), life, ShellVerify::read(env), std::move(args),
                                                 defaults, liveWork, checks, options);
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
    launch.life.willFinishLaunching.connect([&] { launch.trace.push_back("news: will finish"); });
    launch.life.didFinishLaunching.connect([&] { launch.trace.push_back("news: did finish"); });
    Trace want = {"gate", "links", "mark will finish launching", "odoc", "news: will finish", "sigterm", "touch Orlen Player", "diagnostics",
                  "feedback orlen-player k", "quicklaunch", "mark did finish launching (hub)", "updater orlen-player",
                  "experience Orlen Player", "autopush", "dialogs", "updater start", "migrate", "mark apply",
                  "play colour", "appearance", "permissions write", "pellimar", "render soon", "render home",
                  "render settings", "big screen", "battery", "news: did finish"};
    EXPECT_EQ(launch.run(), want);
    // The update screens wear the brand's ember gold.
    EXPECT_EQ(launch.services.accent, (OrlenBrand::Color{200 / 255.0, 168 / 255.0, 114 / 255.0, 1.0}));
    // The updater holds an install on the delegate's own live-work reading.
    ASSERT_TRUE(launch.services.liveWork);
    EXPECT_FALSE(launch.services.liveWork());
    launch.liveWork.noteRemoteCommand();
    EXPECT_TRUE(launch.services.liveWork());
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
    // Past the moment a window check made at launch would have run.
    launch.checks.advance(launch.checkDelay);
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
        // The application quits before the check's moment: its windows closed
        // on the way out, which is no launch without a window.
        bool quitFirst = false;
    };
    for (auto row : {Row{true, {}, 0, 0, 0}, Row{false, {}, 1, 1, 0}, Row{false, "refused", 1, 1, 1},
                     Row{false, {}, 0, 0, 0, true}}) {
        SCOPED_TRACE(row.quitFirst ? "quit first" : row.window ? "window" : "no window");
        LogCapture log;
        Launch launch(EnvMap{});
        launch.control.window = row.window;
        launch.control.reopenError = row.error;
        launch.run();
        if (row.quitFirst) launch.life.willTerminate.emit();
        launch.checks.advance(launch.checkDelay - 0.01);
        EXPECT_EQ(launch.control.reopens, 0) << "checked before the delay";
        launch.checks.advance(0.01);
        EXPECT_EQ(launch.control.reopens, row.reopens);
        EXPECT_EQ(log.count("ORLEN_LAUNCH: no window 2 s after launch; asking for a reopen in the background"),
                  row.noWindowLines);
        EXPECT_EQ(log.count("ORLEN_LAUNCH: reopen failed: refused"), row.failedLines);
    }
}

TEST(AppDelegate, BenchQuit) {
    auto after = [](EnvMap env) { return ShellVerify::read(env).benchQuitAfter; };
    EXPECT_EQ(after({{ShellVerify::benchQuitVariable, "2.5"}}), 2.5);
    EXPECT_EQ(after({{ShellVerify::benchQuitVariable, "-1"}}), 0.0);
    for (const char* bad : {"", "2.5s", " 2", "two", "2,5", "nan", "2e9"})
        EXPECT_FALSE(after({{ShellVerify::benchQuitVariable, bad}})) << bad;
    EXPECT_FALSE(after({}));

    Launch launch(EnvMap{{"ORLEN_BENCH_QUIT_AFTER", "0.1"}});
    launch.control.window = true;
    launch.run();
    EXPECT_EQ(launch.control.terminates, 0);
    EXPECT_TRUE(MainQueue::runUntil([&] { return launch.control.terminates == 1; }, test::waitCeiling));
    auto t = launch.trace;
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], "mark bench quit");
    EXPECT_EQ(t.back(), "terminate");
}

TEST(AppDelegate, ShouldTerminate) {
    Launch launch(EnvMap{});
    EXPECT_EQ(launch.delegate->applicationShouldTerminate([](bool) { FAIL() << "no reply expected"; }),
              AppDelegate::TerminateReply::now);

    launch.defaults.set(ChannelKeysSettings::clamshellEnabledByOrlen.key(), true);
    std::vector<bool> replies;
    EXPECT_EQ(launch.delegate->applicationShouldTerminate([&](bool ok) { replies.push_back(ok); }),
              AppDelegate::TerminateReply::later);
    EXPECT_TRUE(replies.empty()) << "replied before the restore ran";
    EXPECT_TRUE(MainQueue::runUntil([&] { return !replies.empty(); }, test::waitCeiling));
    EXPECT_EQ(replies, std::vector<bool>{true});
    EXPECT_EQ(launch.services.restores, 1);
}

TEST(AppDelegate, HeldQuitNeverAnswers) {
    Launch launch(EnvMap{{"ORLEN_VERIFY_QUITHANG", "1"}});
    bool replied = false;
    EXPECT_EQ(launch.delegate->applicationShouldTerminate([&](bool) { replied = true; }),
              AppDelegate::TerminateReply::later);
    ASSERT_TRUE(test::drainPosted());
    EXPECT_FALSE(replied);
}

// The quit waits for the lid setting to go back, however long that takes.
TEST(AppDelegate, TheQuitAnswersOnlyOnceTheLidRestoreHas) {
    Launch launch(EnvMap{});
    launch.defaults.set(ChannelKeysSettings::clamshellEnabledByOrlen.key(), true);
    launch.services.holdRestores = true;
    std::vector<bool> replies;
    EXPECT_EQ(launch.delegate->applicationShouldTerminate([&](bool ok) { replies.push_back(ok); }),
              AppDelegate::TerminateReply::later);
    ASSERT_TRUE(MainQueue::runUntil([&] { return launch.services.restores == 1; }, test::waitCeiling));
    EXPECT_TRUE(replies.empty()) << "the quit went on before the lid setting was back";
    ASSERT_TRUE(launch.services.heldRestore);
    launch.services.heldRestore();
    EXPECT_EQ(replies, std::vector<bool>{true});
}

TEST(AppDelegate, LastWindowClosedQuitsOnlyWhenEveryQuickPlayerIsShown) {
    Launch launch(EnvMap{});
    EXPECT_TRUE(launch.delegate->applicationShouldTerminateAfterLastWindowClosed());
    struct Row {
        std::vector<bool> shown;
        bool quits;
    };
    for (auto row : {Row{{}, true}, Row{{true, true}, true}, Row{{true, false}, false}}) {
        launch.services.shown = row.shown;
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
    for (auto& r : rows) EXPECT_EQ(LiveWorkPolicy::holdReason(r.watching, r.watchingAgo, r.remoteAgo), r.want);
}

TEST(OrlenLiveWork, ReadingsFeedTheUpdaterHook) {
    LogCapture log;
    OrlenLiveWork film;
    EXPECT_FALSE(film.holdReason());
    film.noteWatching(true);
    EXPECT_EQ(film.holdReason(), "a film is playing");
    EXPECT_EQ(log.count("[QXUpdate] live work: a film is playing"), 1);
    OrlenLiveWork remote;
    remote.noteRemoteCommand();
    EXPECT_EQ(remote.holdReason(), "the remote was used 0 min ago");
    // Each reading is its own: the film's stamp is not the remote's.
    EXPECT_FALSE(remote.snapshot().watching);
    EXPECT_FALSE(film.snapshot().remoteAgo);
}

TEST(OrlenLiveWork, SnapshotAgesTheFilmAndReportsTheRemoteAge) {
    OrlenLiveWork live;
    EXPECT_FALSE(live.snapshot().watching);
    EXPECT_FALSE(live.snapshot().remoteAgo);
    live.notePlaying();
    live.noteRemoteCommand();
    double now = OrlenLiveWork::uptime();
    EXPECT_TRUE(live.snapshotAt(now + 14.9).watching);
    EXPECT_FALSE(live.snapshotAt(now + 16).watching);
    EXPECT_FALSE(live.snapshotAt(now - 5).watching);  // a stamp from the future is stale
    auto later = live.snapshotAt(now + 30);
    ASSERT_TRUE(later.remoteAgo);
    EXPECT_NEAR(*later.remoteAgo, 30, 0.5);
    live.noteWatching(false);  // a probe that saw no playing video
    EXPECT_FALSE(live.snapshot().watching);
}

}  // namespace
}  // namespace orlen
