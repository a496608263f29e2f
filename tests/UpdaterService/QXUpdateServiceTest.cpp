// The updater's service: the start at launch in its order with its off
// switches and the installation lock, the swaps that did not take counted over
// launches, the scheduled checks on a manual time line, the check signal on a
// private bus, and the refusals of a requested check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/SystemBus.hpp"
#include "ServiceRig.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "support/PrivateBus.hpp"

using namespace updaterservicetest;
using qx::QXUpdateService;

namespace {

// Whether another process can take the lock at `path` right now (flock
// answers 1 when it cannot).
bool childCanLock(const std::string& path) {
    auto result = test::run({"/usr/bin/env", "flock", "-n", "-x", path, "true"});
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << " " << result.err;
    return result.status == 0;
}

std::string lockOf(const Rig& rig) { return qx::QXUpdate::installLockPath(rig.bundle.string(), rig.locks.string()); }

TEST(QXUpdateServiceStart, EachOffSwitchSaysSoAndTheLockIsHeldAnyway) {
    struct Row {
        const char* what;
        orlen::EnvMap environment;
        std::string appKey;
        bool feed;
        const char* line;  // none: the updater stays on
    } rows[] = {
        {"no feed", {}, "orlen-player", false, QXUpdateService::kNoFeedLine},
        {"no app key", {}, "", true, QXUpdateService::kNoAppKeyLine},
        {"a probe", {{"ORLEN_PROBE_SOMETHING", ""}}, "orlen-player", true, QXUpdateService::kTestInstanceLine},
        {"a verification run", {{"ORLEN_VERIFY_ANY", "0"}}, "orlen-player", true, QXUpdateService::kTestInstanceLine},
        {"switched off", {{"QX_UPDATE_OFF", "1"}}, "orlen-player", true, QXUpdateService::kSwitchedOffLine},
        {"QX_UPDATE_OFF=true", {{"QX_UPDATE_OFF", "true"}}, "orlen-player", true, nullptr},
        {"QX_UPDATE_OFF=1 with a space", {{"QX_UPDATE_OFF", "1 "}}, "orlen-player", true, nullptr},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        rig.environment = row.environment;
        if (!row.feed) rig.feedBase.clear();
        LogInto log(rig.events);
        auto store = rig.openStore();
        auto service = rig.make(*store, row.appKey);
        service->start();
        EXPECT_FALSE(childCanLock(lockOf(rig))) << "every running copy holds the installation lock";
        const char* lines[] = {QXUpdateService::kNoFeedLine, QXUpdateService::kNoAppKeyLine,
                               QXUpdateService::kTestInstanceLine, QXUpdateService::kSwitchedOffLine};
        for (const char* line : lines) EXPECT_EQ(rig.events.count("log: " + std::string(line)), row.line == line ? 1 : 0) << line;
        // Off: nothing restored, no check ever scheduled. On: the restore ran
        // and the first check waits.
        EXPECT_EQ(rig.events.count("restore"), row.line ? 0 : 1);
        EXPECT_EQ(rig.clock.waiting(), row.line ? 0u : 2u);
        service.reset();
        EXPECT_TRUE(childCanLock(lockOf(rig))) << "the lock goes with the service";
    }
}

TEST(QXUpdateServiceStart, RestoreComesBeforeTheLocationRule) {
    for (const char* place : {"Downloads/Orlen Player", ".local/opt/Vendor/Orlen Player"}) {
        Rig rig;
        rig.bundle = rig.home / place;
        layInstallation(rig.bundle, "1.3.9", "139");
        LogInto log(rig.events);
        auto store = rig.openStore();
        auto service = rig.make(*store);
        service->start();
        const std::string line = "log: [QXUpdate] running from " + rig.bundle.string() +
                                 ", which is not an installable location (outside /opt and ~/.local/opt, or inside "
                                 "another install folder): updater off, so the feed cannot replace this copy";
        ASSERT_EQ(rig.events.count(line), 1) << place;
        EXPECT_LT(rig.events.indexOf("restore"), rig.events.indexOf(line));
        EXPECT_EQ(rig.clock.waiting(), 0u) << "no check is scheduled for a copy the feed cannot replace";
        EXPECT_FALSE(childCanLock(lockOf(rig)));
    }
}

TEST(QXUpdateServiceStart, AFolderOfAnotherAccountIsItsOwnersToUpdate) {
    if (::geteuid() == 0) GTEST_SKIP() << "every folder is writable by root";
    Rig rig;
    LogInto log(rig.events);
    auto store = rig.openStore();
    auto service = rig.make(*store);
    const fs::path opt = rig.bundle.parent_path();
    fs::permissions(opt, fs::perms(0555));
    service->start();
    service->checkNow(true);
    ASSERT_TRUE(test::drainPosted());
    fs::permissions(opt, fs::perms(0755));
    EXPECT_EQ(rig.events.count("not writable by this account, so its owner updates it: updater off"), 1);
    EXPECT_EQ(rig.events.count("notice: This copy is updated by its owner"), 1);
    EXPECT_EQ(rig.events.count("check: "), 0);
}

// Three launches in a row find the swap to 1.4.0 undone while 1.3.9 runs; a
// fourth tries 1.4.1; a fifth runs the version it was handed.
TEST(QXUpdateServiceStart, SwapsThatDidNotTakeAreCountedPerVersion) {
    Rig rig;
    LogInto log(rig.events);
    auto launch = [&](const std::optional<std::string>& justUpdatedTo) {
        {
            auto before = rig.openStore();
            if (justUpdatedTo) before->set(orlen::UpdaterServiceSettings::justUpdatedTo.key(), *justUpdatedTo);
        }
        auto store = rig.openStore();
        auto service = rig.make(*store);
        service->start();
        EXPECT_TRUE(test::drainPosted());
        EXPECT_FALSE(store->has(orlen::UpdaterServiceSettings::justUpdatedTo.key()));
        return std::make_pair(store->string(orlen::UpdaterServiceSettings::swapFailVersion.key()),
                              store->integer(orlen::UpdaterServiceSettings::swapFailCount.key()));
    };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto [version, count] = launch("1.4.0");
        EXPECT_EQ(version, "1.4.0");
        EXPECT_EQ(count, attempt);
        EXPECT_EQ(rig.events.count("swap to v1.4.0 did not take (attempt " + std::to_string(attempt) +
                                   " of 3); still running v1.3.9"),
                  1);
    }
    EXPECT_EQ(rig.events.count("status: v1.4.0 could not be installed after 3 attempts. Automatic retries are paused"), 1);
    EXPECT_EQ(rig.events.count("status: "), 1) << "only the third attempt posts the status line";

    auto [version, count] = launch("1.4.1");
    EXPECT_EQ(version, "1.4.1");
    EXPECT_EQ(count, 1) << "another version starts again at 1";

    // A launch without a swap behind it leaves the counters alone.
    auto [sameVersion, sameCount] = launch(std::nullopt);
    EXPECT_EQ(sameVersion, "1.4.1");
    EXPECT_EQ(sameCount, 1);

    auto [tookVersion, tookCount] = launch("1.3.9");
    EXPECT_EQ(tookVersion, std::nullopt);
    EXPECT_EQ(tookCount, std::nullopt);
    EXPECT_EQ(rig.events.count("running v1.3.9 after a swap; update took"), 1);
    EXPECT_EQ(rig.events.count("just updated: 1.3.9"), 1);
    EXPECT_EQ(rig.events.count("just updated: "), 1);
}

TEST(QXUpdateServiceChecks, FirstAfter20SecondsThenEverySixHoursWhileAutomaticChecksAreOn) {
    Rig rig;
    LogInto log(rig.events);
    auto store = rig.openStore();
    auto service = rig.make(*store);
    service->start();
    rig.clock.advance(19.9);
    EXPECT_EQ(rig.events.count("check: "), 0);
    rig.clock.advance(0.1);
    ASSERT_TRUE(test::pollFor([&] { return rig.events.count("check: false") == 1 && !service->inFlight(); }));
    EXPECT_EQ(rig.events.count("check started (interactive=false, feed " + rig.feedBase + "/orlen-player)"), 1);

    rig.clock.advance(21600 - 20 - 0.1);
    EXPECT_EQ(rig.events.count("check: "), 1) << "the period counts from the start";
    rig.clock.advance(0.1);
    ASSERT_TRUE(test::pollFor([&] { return rig.events.count("check: false") == 2 && !service->inFlight(); }));

    // Switched off by the user: the timer goes on, but starts nothing.
    store->set(orlen::UpdaterServiceSettings::autoCheck.key(), false);
    EXPECT_FALSE(service->autoEnabled());
    rig.clock.advance(21600);
    EXPECT_EQ(rig.events.count("check started"), 2);
    // A check the user asks for is not gated.
    service->checkNow(true);
    ASSERT_TRUE(test::pollFor([&] { return rig.events.count("check: true") == 1; }));
    store->set(orlen::UpdaterServiceSettings::autoCheck.key(), true);
    ASSERT_TRUE(test::pollFor([&] { return !service->inFlight(); }));
    rig.clock.advance(21600);
    ASSERT_TRUE(test::pollFor([&] { return rig.events.count("check: false") == 3; }));
}

TEST(QXUpdateServiceChecks, TheBusSignalStartsOneBackgroundCheckAndASecondRequestIsTurnedAway) {
    test::PrivateBus bus;
    std::string error;
    auto connection = orlen::bus::connect(bus.address(), error);
    ASSERT_TRUE(connection) << error;
    Rig rig;
    rig.bus = connection.get();
    LogInto log(rig.events);
    auto store = rig.openStore();
    auto service = rig.make(*store);
    service->start();
    rig.flow.hold();
    auto emit = [&](const char* appKey) {
        auto r = test::run({"/usr/bin/env", "gdbus", "emit", "--session", "--object-path", "/com/marivone/QXUpdate",
                            "--signal", "com.marivone.QXUpdate.CheckForUpdates", appKey},
                           {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        EXPECT_EQ(r.status, 0) << r.err;
    };
    emit("some-other-app");
    emit("orlen-player");
    ASSERT_TRUE(test::waitFor([&] { return rig.events.count("check: false") == 1; }));
    EXPECT_EQ(rig.events.count("background check requested by notification"), 1) << "only the signal naming this app key";

    service->checkNow(true);
    ASSERT_TRUE(test::waitFor([&] { return rig.events.count("notice: Already checking for updates") == 1; }));
    EXPECT_EQ(rig.prompts.last,
              "A check started a moment ago is still running. If it finds a newer build, it will offer to install it.");
    EXPECT_EQ(rig.events.count("check requested (interactive=true) while a check is already in flight; not started"), 1);
    // A background request while one runs is dropped without a notice.
    service->checkNow(false);
    EXPECT_EQ(rig.events.count("check requested (interactive=false) while a check is already in flight"), 1);
    rig.flow.release();
    ASSERT_TRUE(test::pollFor([&] { return !service->inFlight(); }));
    EXPECT_EQ(rig.events.count("check: "), 1);
    EXPECT_EQ(rig.events.count("notice: "), 1);
}

TEST(QXUpdateServiceChecks, ARequestedCheckIsRefusedWhereItCannotInstall) {
    struct Row {
        const char* what;
        std::string feedBase;
        orlen::EnvMap environment;
        const char* place;  // the install folder below the home
        bool interactive;
        std::string trace;
        std::string notice;  // empty: none
        bool runs;
    } rows[] = {
        {"a test instance and a feed elsewhere", "https://updates.example.org", {{"ORLEN_VERIFY_X", "1"}},
         ".local/opt/Orlen Player", true, "check refused in a test instance: the feed is not on this computer", "",
         false},
        {"a test instance and a feed on this computer", "https://127.0.0.9:4443", {{"ORLEN_PROBE_X", "1"}},
         ".local/opt/Orlen Player", true, "check started (interactive=true, feed https://127.0.0.9:4443/orlen-player)",
         "", true},
        {"a copy run from the Downloads folder", "https://127.0.0.9:4443", {}, "Downloads/Orlen Player", true,
         "is not an installable location", "Updates install into /opt or ~/.local/opt", false},
        {"the same, unattended", "https://127.0.0.9:4443", {}, "Downloads/Orlen Player", false,
         "is not an installable location", "", false},
        {"a build with no feed", "", {}, ".local/opt/Orlen Player", true,
         "check requested but no update feed is set; updater disabled", "Updates are not set up", false},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        rig.feedBase = row.feedBase;
        rig.environment = row.environment;
        rig.bundle = rig.home / row.place;
        layInstallation(rig.bundle, "1.3.9", "139");
        LogInto log(rig.events);
        auto store = rig.openStore();
        auto service = rig.make(*store);
        service->checkNow(row.interactive);
        ASSERT_TRUE(test::pollFor([&] { return !service->inFlight(); }));
        ASSERT_TRUE(test::drainPosted());
        EXPECT_EQ(rig.events.count(row.trace), 1);
        EXPECT_EQ(rig.events.count("notice: "), row.notice.empty() ? 0 : 1);
        if (!row.notice.empty()) { EXPECT_EQ(rig.events.count("notice: " + row.notice), 1); }
        EXPECT_EQ(rig.events.count("check: "), row.runs ? 1 : 0);
    }
    Rig rig;
    LogInto log(rig.events);
    auto store = rig.openStore();
    auto service = rig.make(*store, "");
    service->checkNow(true);
    EXPECT_EQ(rig.events.count("check requested but appKey is empty; updater disabled"), 1);
    EXPECT_EQ(rig.events.count("check: "), 0);
}

TEST(QXUpdateServiceSettings, TheStoreTheFeedAndTheHooks) {
    const fs::path folder = test::freshFolder("qx-store");
    orlen::NotificationCenter notices;
    orlen::PreferenceStores stores(folder, orlen::Defaults::Mode::File, notices);
    EXPECT_EQ(&QXUpdateService::qxStore(stores, {{"FLEET_CAPTURE_DEFAULTS_SUITE", "fleet.capture"}}),
              &stores.suite("fleet.capture"));
    EXPECT_EQ(&QXUpdateService::qxStore(stores, {{"FLEET_CAPTURE_DEFAULTS_SUITE", ""}}), &stores.standardStore());
    EXPECT_EQ(&QXUpdateService::qxStore(stores, {}), &stores.standardStore());

    orlen::Defaults& settings = stores.standardStore();
    struct Row {
        std::optional<std::string> setting;
        std::string buildDefault, want;
    } rows[] = {
        {std::nullopt, "", ""},
        {std::nullopt, "https://updates.example.org", "https://updates.example.org"},
        {"https://127.0.0.5:8443/", "https://updates.example.org", "https://127.0.0.5:8443"},
        {"http://127.0.0.5:8080", "", ""},  // plain http never carries update traffic
        {"ftp://updates.example.org", "", ""},
        {"https://updates.example.org/feeds", "", ""},  // an origin, no path
        {std::nullopt, "http://updates.example.org", ""},
    };
    for (auto& row : rows) {
        if (row.setting)
            settings.set("orlen.update.feedBase", *row.setting);
        else
            settings.remove("orlen.update.feedBase");
        EXPECT_EQ(QXUpdateService::feedBaseFrom(settings, row.buildDefault), row.want) << row.setting.value_or("-");
    }

    // The hooks' first values are harmless; assigning the live-work hook
    // declares live work; a Boolean preference absent or of another type
    // reads as its default.
    Rig rig;
    auto store = rig.openStore();
    QXUpdateService bare(QXUpdateService::Parts{rig.config(), *rig.http, *store, rig.q, rig.environment, rig.clock,
                                                nullptr, rig.flow});
    EXPECT_FALSE(bare.mustNotInstallNow());
    EXPECT_FALSE(bare.shouldDeferInstall());
    EXPECT_FALSE(bare.liveWorkDeclared());
    EXPECT_TRUE(bare.autoEnabled());
    store->set(orlen::UpdaterServiceSettings::autoCheck.key(), "no");
    EXPECT_TRUE(bare.autoEnabled());
    bare.connect("orlen-player", [] { return true; });
    EXPECT_TRUE(bare.liveWorkDeclared());
    EXPECT_TRUE(bare.mustNotInstallNow());
}

// Status lines, notices and the pending-update call reach the application
// on the main loop; once the service has ended, those still queued reach
// nothing (what they would call may have ended with it).
TEST(QXUpdateServiceSettings, WorkQueuedForTheMainLoopEndsWithTheService) {
    Rig rig;
    auto store = rig.openStore();
    auto service = rig.make(*store);
    service->status("still here");
    service->alert("A notice", "while the service lives");
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(rig.events.count("status: still here"), 1);
    EXPECT_EQ(rig.events.count("notice: A notice"), 1);

    service->status("too late");
    service->alert("Another notice", "after the service ended");
    service.reset();
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(rig.events.count("status: too late"), 0);
    EXPECT_EQ(rig.events.count("notice: Another notice"), 0);
}

TEST(QXUpdateServiceVersion, TheRunningCopyAndTheCopyOnDisk) {
    struct Row {
        std::string build;
        std::int64_t want;
        bool warns;
    } rows[] = {{"412", 412, false}, {"412b", 0, true}, {"", 0, true}, {"+7", 7, false}, {" 7", 0, true}};
    for (auto& row : rows) {
        Rig rig;
        layInstallation(rig.bundle, "2.0.1", row.build);
        LogInto log(rig.events);
        auto store = rig.openStore();
        auto service = rig.make(*store);
        EXPECT_EQ(service->currentVersion(), (QXUpdateService::Version{"2.0.1", row.want})) << row.build;
        EXPECT_EQ(rig.events.count("warning: the build in bundle.json is '" + row.build +
                                   "' (not an integer); comparing as build 0"),
                  row.warns ? 1 : 0)
            << row.build;
        // A swap replaced the files: the running copy stays what it was.
        layInstallation(rig.bundle, "2.1.0", "500x");
        EXPECT_EQ(service->currentVersion().version, "2.0.1");
        EXPECT_EQ(service->diskVersion(), (QXUpdateService::Version{"2.1.0", 0}));
    }
    Rig rig;
    fs::remove(rig.bundle / qx::BundleIdentity::kRelativePath);
    LogInto log(rig.events);
    auto store = rig.openStore();
    auto service = rig.make(*store);
    EXPECT_EQ(service->currentVersion(), (QXUpdateService::Version{"0", 0}));
    EXPECT_EQ(rig.events.count("log: [QXUpdate] target bundle unreadable at ?"), 1);
    EXPECT_EQ(service->diskVersion(), std::nullopt);
}

}  // namespace
