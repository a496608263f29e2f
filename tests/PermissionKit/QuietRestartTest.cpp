// Quiet restarts: the restart record and its window, the did-not-hold map
// with its back-off and its settle and forgive lines, the budget and pause
// lines through the wizard (live work holding the restart, so nothing
// restarts), and the successor on real processes: the program quoted, started
// once, a reused process id told apart by its start time, a failed relaunch
// that does not quit.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/wait.h>

#include "PermissionKit/QXSuccessor.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/WatchedChild.hpp"
#include "WizardRig.hpp"
#include "support/EnvScope.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;
using qx::QXPermissionWizard;
using qx::RestartSurvival;
using qx::StaleRestarts;
using wizardrig::Rig;

// Times are handed to the code as plain wall-clock seconds, so a ten-minute window or an hour's
// pause is tested without waiting. This instant is 2023-11-14 22:13:20 UTC.
constexpr double t0 = 1'700'000'000.0;

// A file that does not exist yet fails to open and gives an empty list, so callers can poll for a
// log before the program has created it.
std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(StaleRestarts, TheWindowAndBadFiles) {
    const fs::path home = orlen::test::freshFolder("stale-restarts");
    Rig rig(home, {});
    rig.configure(nullptr, false);
    StaleRestarts restarts(rig.state);
    EXPECT_EQ(restarts.fileURL(), home / ".orlen-player" / "stale-grant-restarts.json");
    EXPECT_EQ(restarts.earlyFileURL(), home / ".orlen-player" / "stale-grant-restarts.early.json");
    restarts.record(t0, false);
    restarts.record(t0 + 5, false);
    // At t0 + 60 the entries are 60 and 55 s old, both inside the ten-minute window. At t0 + 700
    // they are 700 and 695 s old and no longer count, though nothing has rewritten the file in
    // between.
    EXPECT_EQ(restarts.recent(t0 + 60), (std::vector<double>{t0, t0 + 5}));
    EXPECT_TRUE(restarts.recent(t0 + 700).empty());
    // An entry from the future counts.
    EXPECT_EQ(restarts.recent(t0 - 100).size(), 2u);
    // Records made with false go to the main file and leave the early file alone, because the two
    // are counted against separate budgets.
    EXPECT_TRUE(StaleRestarts::read(restarts.earlyFileURL(), t0 + 60).empty());
    // Older entries drop out when the next is recorded.
    restarts.record(t0 + 602, false);
    // Recording at t0 + 602 prunes as it writes: the entry at t0 is 602 s old and goes, the one at
    // t0 + 5 is 597 s old and stays.
    EXPECT_EQ(nlohmann::json::parse(*orlen::AtomicFile::read(restarts.fileURL())), nlohmann::json({t0 + 5, t0 + 602}));

    // One bad member spoils the whole list: the valid 1 beside "x" is not kept, nor is the one
    // beside a number too large for a double. The byte string gives its length because it begins
    // with a zero byte, where a plain C string would end.
    for (const std::string& bad : {std::string(R"([1,"x"])"), std::string("{}"), std::string("\x00\xff\x13", 3),
                                  std::string("[1e400,1]"), std::string(""), std::string("[1,2")}) {
        // The write returns an error when it fails and nothing when it succeeds, so false is the
        // good outcome here.
        ASSERT_FALSE(orlen::AtomicFile::write(restarts.fileURL(), bad, 0600));
        // An unreadable record counts as no restarts at all and does not stop the reader.
        EXPECT_TRUE(restarts.recent(t0 + 1).empty()) << bad;
        // The next record keeps the bad file aside and starts afresh.
        fs::remove(home / ".orlen-player" / "refused-stale-grant-restarts.json");
        restarts.record(t0 + 1, false);
        EXPECT_EQ(restarts.recent(t0 + 2), std::vector<double>{t0 + 1}) << bad;
        // The copy kept aside must match the bad file byte for byte. It was removed before the
        // record call, so a copy left by the previous round cannot satisfy this check.
        EXPECT_EQ(orlen::AtomicFile::read(home / ".orlen-player" / "refused-stale-grant-restarts.json"),
                  std::optional<std::string>(bad));
    }
}

TEST(RestartSurvival, BackoffSettleAndForgive) {
    const fs::path home = orlen::test::freshFolder("restart-survival");
    orlen::Defaults store("qx", home, orlen::Defaults::Mode::Memory);
    RestartSurvival survival(store, "orlen-player");
    using Map = RestartSurvival::Map;
    // A first failure pauses the permission for 120 s from the time of the failure: still blocked
    // 60 s later, free again at 121 s.
    Map map = RestartSurvival::afterFailure({}, {"accessibility"}, false, t0);
    EXPECT_TRUE(RestartSurvival::blocked(map, t0 + 60).count("accessibility"));
    EXPECT_FALSE(RestartSurvival::blocked(map, t0 + 121).count("accessibility"));
    // The second failure in a row lengthens the pause to 300 s, counted from the new failure at t0
    // + 200, so it ends at t0 + 500.
    map = RestartSurvival::afterFailure(map, {"accessibility"}, false, t0 + 200);
    EXPECT_TRUE(RestartSurvival::blocked(map, t0 + 499).count("accessibility"));
    EXPECT_FALSE(RestartSurvival::blocked(map, t0 + 501).count("accessibility"));
    // With the early flag set the map comes back unchanged: neither the count nor the time moves,
    // so a failure during login cannot lengthen the pause.
    EXPECT_EQ(RestartSurvival::afterFailure(map, {"accessibility"}, true, t0 + 300), map);
    // Two failures are already counted, so eight more make ten. The count goes on rising, while
    // the pause at ten is one hour: t0 + 1000 + 3600 = t0 + 4600.
    for (int i = 0; i < 8; ++i) map = RestartSurvival::afterFailure(map, {"accessibility"}, false, t0 + 1000);
    EXPECT_EQ(map.at("accessibility").count, 10);
    // A permission without an entry puts no limit on the retry time, so the answer comes from
    // accessibility alone. When no named permission has an entry there is no time to give.
    EXPECT_EQ(RestartSurvival::nextRetry(map, {"accessibility", "input-monitoring"}), std::optional<double>(t0 + 4600));
    EXPECT_EQ(RestartSurvival::nextRetry(map, {"input-monitoring"}), std::nullopt);

    // The stored forms: the older list, malformed members ignored.
    store.set("QXPermissionWizard.restartDidNotHold.orlen-player", {"input-monitoring", 7});
    // Each bad member breaks the [count, time] pair in its own way: a time that is text, an object
    // in place of a pair, one element, a count no int can hold, three elements. Unlike the restart
    // record, one bad member here does not cost the good ones.
    store.set("QXPermissionWizard.restartDidNotHoldAt.orlen-player",
              {{"accessibility", {3, t0}}, {"a", {1, "x"}}, {"b", nlohmann::json::object()}, {"c", {1}},
               {"d", {1e300, 5}}, {"e", {2, 3, 4}}});
    // The older list has names but no times, so its entry becomes one failure at time 0, with a
    // pause that ended long ago. The 7 in that list is skipped.
    EXPECT_EQ(survival.failures(), (Map{{"accessibility", {3, t0}}, {"input-monitoring", {1, 0}}}));
    // Storing what was just read moves the older list into the newer form and removes the old key,
    // so the old entries are not merged in again at the next read.
    survival.store(survival.failures());
    EXPECT_FALSE(store.has("QXPermissionWizard.restartDidNotHold.orlen-player"));
    // An empty map removes the key instead of storing an empty object.
    survival.store({});
    EXPECT_FALSE(store.has("QXPermissionWizard.restartDidNotHoldAt.orlen-player"));

    // Settling: held, did not hold (counted), early (not counted), too old, malformed.
    survival.recordPending({"input-monitoring", "accessibility"}, false, t0);
    // The first argument names the permissions still off after the relaunch. None is off, so the
    // whole pending restart held.
    EXPECT_EQ(survival.settle({}, t0 + 30), std::optional<std::string>("wizard: the restart for input-monitoring,accessibility held"));
    EXPECT_FALSE(store.has("QXPermissionWizard.restartPending.orlen-player"));
    // Settling consumes the pending record, so one restart is judged once and a second call has
    // nothing to report.
    EXPECT_EQ(survival.settle({}, t0 + 30), std::nullopt);
    survival.recordPending({"accessibility"}, false, t0);
    // The failure is dated when it is noticed, not when the restart was made: settled at t0 + 30,
    // the first pause of 120 s ends at t0 + 150.
    EXPECT_EQ(survival.settle({"accessibility"}, t0 + 30),
              std::optional<std::string>("wizard: RESTART DID NOT HOLD for accessibility: still off after the relaunch "
                                         "(1 in a row), so automatic restarts for it pause until " +
                                         qx::decisionClockTime(t0 + 150) +
                                         ", then go on while a fresh copy reads it held"));
    EXPECT_EQ(survival.failures().at("accessibility"), (RestartSurvival::Failure{1, t0 + 30}));
    survival.recordPending({"accessibility"}, true, t0 + 40);
    // The early flag travels in the pending record from the restart to the settling. The outcome
    // is still written to the log, but the count stays at 1.
    EXPECT_EQ(survival.settle({"accessibility"}, t0 + 50),
              std::optional<std::string>("wizard: the restart for accessibility came back off, but it was made while "
                                         "the login was still settling, so it does not count; the next fresh-copy check "
                                         "that reads it held restarts again"));
    EXPECT_EQ(survival.failures().at("accessibility").count, 1);
    survival.recordPending({"accessibility"}, false, t0);
    // A pending record 600 s old no longer says anything about the restart, so a permission that
    // is off by then is not counted against it.
    EXPECT_EQ(survival.settle({"accessibility"}, t0 + 600), std::nullopt);
    store.set("QXPermissionWizard.restartPending.orlen-player", {{"ids", {"accessibility", 3}}, {"at", t0}});
    // The 3 among the ids makes the whole record unusable. It is still removed, so it does not
    // come back at every start, and the count is left as it was.
    EXPECT_EQ(survival.settle({"accessibility"}, t0 + 1), std::nullopt);
    EXPECT_FALSE(store.has("QXPermissionWizard.restartPending.orlen-player"));
    EXPECT_EQ(survival.failures().at("accessibility").count, 1);

    // Forgiving a permission with no failure on record changes nothing and gives no line. In the
    // next call only accessibility has an entry, so the line names it alone although both were
    // passed.
    EXPECT_EQ(survival.forgive({"input-monitoring"}), std::nullopt);
    EXPECT_EQ(survival.forgive({"accessibility", "input-monitoring"}),
              std::optional<std::string>("wizard: accessibility reads held again, so automatic restarts for it are back on"));
    EXPECT_TRUE(survival.failures().empty());
}

TEST(RestartSurvival, DecisionTimes) {
    // In the host's zone, which TZ names here.
    orlen::test::EnvScope utc("TZ", "UTC");
    const double midnight = 1'699'920'000.0;  // 2023-11-14 00:00 UTC
    // Minutes are left out when they are zero, and seconds are dropped, not rounded: 20:25:59
    // reads 8:25pm and 10:00:30 reads 10am. Midnight and noon both read 12, told apart by am and
    // pm.
    const std::vector<std::pair<double, std::string>> cases = {
        {midnight, "12am"},           {midnight + 8 * 3600 + 5 * 60, "8:05am"}, {midnight + 12 * 3600, "12pm"},
        {midnight + 20 * 3600, "8pm"}, {midnight + 20 * 3600 + 25 * 60 + 59, "8:25pm"},
        {midnight + 23 * 3600 + 59 * 60, "11:59pm"}, {midnight + 10 * 3600 + 30, "10am"},
    };
    for (const auto& [at, text] : cases) EXPECT_EQ(qx::decisionClockTime(at), text);
}

// Sets up the case a quiet restart is for: this process reads both permissions as off while a
// fresh copy reads them as held. The rig is given a pointer to the readings, so they are declared
// before it and outlive it.
struct RestartRig {
    std::map<std::string, bool> readings{{"accessibility", false}, {"input-monitoring", false}};
    qx::QXFreshCopy::Readings holds{{"accessibility", true}, {"input-monitoring", true}};
    Rig rig;
    explicit RestartRig(const fs::path& home, bool remoteRestarts = true) : rig(home, {}) {
        // The hold stops each restart after it has been counted and logged, so a test can ask
        // again and again in one process. Its text turns up in the decision line and in the offer
        // event.
        rig.host.hold = "a film is playing";
        rig.configure(&readings, false, remoteRestarts);
        rig.wizard.enableFreshProcessCheck();
    }
    // The clock is set before the question because the window, the pauses and the recorded entry
    // all depend on it. The result says whether a restart went ahead, which the hold prevents.
    bool ask(const std::vector<std::string>& ids, double at) {
        rig.clock.setWall(at);
        return rig.wizard.restartOrPresent(ids, holds, true);
    }
};

// Asks at t0 and t0 + 30 use up the budget of two. Those at t0 + 60 and t0 + 61 find it spent
// until t0 + 600, when the first entry leaves the window. At t0 + 601 only the entry at t0 + 30 is
// left, so that ask is again number 2 of 2, not 1 of 2.
TEST(QuietRestarts, TheBudgetAndItsPauseLine) {
    const fs::path home = orlen::test::freshFolder("quiet-restart-budget");
    RestartRig r(home);
    EXPECT_FALSE(r.ask({"accessibility"}, t0));
    EXPECT_FALSE(r.ask({"accessibility"}, t0 + 30));
    EXPECT_FALSE(r.ask({"accessibility"}, t0 + 60));
    EXPECT_FALSE(r.ask({"accessibility"}, t0 + 61));  // the same pause, written once
    EXPECT_FALSE(r.ask({"accessibility"}, t0 + 601));
    const std::string hold =
        "wizard: PERMISSION HELD BUT UNSEEN: a fresh copy of Orlen Player holds what this one reads as off; not "
        "restarting while a film is playing; the wizard offers Restart now instead";
    EXPECT_EQ(r.rig.decisionLines(),
              (std::vector<std::string>{
                  "wizard: quiet restart 1 of 2 in ten minutes for accessibility (a fresh copy holds it)", hold,
                  "wizard: quiet restart 2 of 2 in ten minutes for accessibility (a fresh copy holds it)", hold,
                  "wizard: a fresh copy holds accessibility; restarts paused, 2 of 2 used in ten minutes, next one due " +
                      qx::decisionClockTime(t0 + 600),
                  "wizard: quiet restart 2 of 2 in ten minutes for accessibility (a fresh copy holds it)", hold}));
    // Every attempt is counted; live work held each, so nothing quit and the wizard came up.
    EXPECT_EQ(r.rig.wizard.staleRestarts().recent(t0 + 601).size(), 2u);
    // All five asks end with the wizard on screen. The offer to restart comes with just the three
    // that got past the budget and were then stopped by the film; the two paused asks present
    // without it.
    EXPECT_EQ(std::count(r.rig.host.events.begin(), r.rig.host.events.end(), "present active"), 5);
    EXPECT_EQ(std::count(r.rig.host.events.begin(), r.rig.host.events.end(), "offer restart: a film is playing"), 3);
    // A held restart leaves no pending record, or the next start would settle a restart that never
    // happened and count it as a failure. The relaunch mark stays unset for the same reason.
    EXPECT_FALSE(r.rig.store.has("QXPermissionWizard.restartPending.orlen-player"));
    EXPECT_FALSE(r.rig.store.has("QXPermWizard.midSetupRelaunchAt"));
}

TEST(QuietRestarts, FourWhileTheLoginSettles) {
    const fs::path home = orlen::test::freshFolder("quiet-restart-login");
    RestartRig r(home);
    // One minute after boot the login counts as still settling, so these restarts have their own
    // budget of four and their own file.
    r.rig.uptime = 60;
    // Four asks are counted and the fifth is paused. The pause ends when the first of the four,
    // made at t0, is ten minutes old.
    for (int i = 0; i < 5; ++i) r.ask({"accessibility"}, t0 + i);
    // The early restarts leave the usual two untouched, so they are still there once the login has
    // settled.
    EXPECT_EQ(r.rig.wizard.staleRestarts().recent(t0 + 10).size(), 0u);
    EXPECT_EQ(StaleRestarts::read(r.rig.wizard.staleRestarts().earlyFileURL(), t0 + 10).size(), 4u);
    const auto lines = r.rig.decisionLines();
    EXPECT_EQ(lines.front(),
              "wizard: quiet restart 1 of 4 while the login settles (outside the usual two in ten minutes) for "
              "accessibility (a fresh copy holds it)");
    EXPECT_EQ(lines.back(), "wizard: a fresh copy holds accessibility; restarts paused, 4 of 4 used in ten minutes, "
                            "next one due " + qx::decisionClockTime(t0 + 600));
}

TEST(QuietRestarts, OptedOutAndPausedPermissionsAskInstead) {
    {
        const fs::path home = orlen::test::freshFolder("quiet-restart-opted-out");
        RestartRig r(home, false);
        // One permission that has opted out stops the restart for the whole request, although
        // accessibility alone would have been allowed one. The line names both as held but only
        // input-monitoring as the reason.
        EXPECT_FALSE(r.ask({"accessibility", "input-monitoring"}, t0));
        EXPECT_EQ(r.rig.decisionLines(),
                  std::vector<std::string>{"wizard: a fresh copy holds accessibility,input-monitoring but automatic "
                                           "restarts are off for input-monitoring (restartsOnStaleGrant false); asking "
                                           "instead"});
        // Asking instead of restarting spends nothing from the budget.
        EXPECT_TRUE(r.rig.wizard.staleRestarts().recent(t0).empty());
        EXPECT_EQ(r.rig.host.events, std::vector<std::string>{"present active"});
    }
    {
        const fs::path home = orlen::test::freshFolder("quiet-restart-paused");
        RestartRig r(home);
        // Two failures in a row mean a 300 s pause. The last was at t0 - 10, so the next restart
        // is due at t0 + 290.
        r.rig.wizard.survival().store({{"accessibility", {2, t0 - 10}}});
        EXPECT_FALSE(r.ask({"accessibility"}, t0));
        EXPECT_EQ(r.rig.decisionLines(),
                  std::vector<std::string>{"wizard: a fresh copy holds accessibility; restarts paused after a restart "
                                           "that did not hold, next one due " + qx::decisionClockTime(t0 + 290)});
        // A fresh copy that does not hold them all writes nothing.
        r.holds["accessibility"] = false;
        EXPECT_FALSE(r.ask({"accessibility"}, t0 + 1));
        // The log still holds the single line of the ask before.
        EXPECT_EQ(r.rig.decisionLines().size(), 1u);
    }
}

TEST(QuietRestarts, PureRules) {
    using Verdict = QXPermissionWizard::StaleVerdict;
    const qx::QXFreshCopy::Readings held{{"a", true}, {"b", false}};
    // The last two arguments are the restarts already used and the number allowed. A restart needs
    // a non-empty request, a fresh copy that holds all of it and budget to spare; an unheld
    // permission, a spent budget, missing readings or an empty request each lead to presenting.
    EXPECT_EQ(QXPermissionWizard::staleVerdict({"a"}, held, 0, 2), Verdict::restart);
    EXPECT_EQ(QXPermissionWizard::staleVerdict({"a", "b"}, held, 0, 2), Verdict::present);
    EXPECT_EQ(QXPermissionWizard::staleVerdict({"a"}, held, 2, 2), Verdict::present);
    EXPECT_EQ(QXPermissionWizard::staleVerdict({"a"}, std::nullopt, 0, 2), Verdict::present);
    EXPECT_EQ(QXPermissionWizard::staleVerdict({}, held, 0, 2), Verdict::present);
    // One requested id found in either set rules out the whole request. An empty request is not
    // eligible either, so there is no restart on behalf of nothing.
    EXPECT_TRUE(QXPermissionWizard::restartEligible({"a"}, {"b"}, {}));
    EXPECT_FALSE(QXPermissionWizard::restartEligible({"a", "b"}, {"b"}, {}));
    EXPECT_FALSE(QXPermissionWizard::restartEligible({"a"}, {}, {"a"}));
    EXPECT_FALSE(QXPermissionWizard::restartEligible({}, {}, {}));
    // The first flag has to be set, and each of the other three vetoes the relaunch by itself.
    EXPECT_TRUE(QXPermissionWizard::shouldAutoRelaunch(true, false, false, false));
    EXPECT_FALSE(QXPermissionWizard::shouldAutoRelaunch(true, false, false, true));
    EXPECT_FALSE(QXPermissionWizard::shouldAutoRelaunch(true, false, true, false));
    EXPECT_FALSE(QXPermissionWizard::shouldAutoRelaunch(true, true, false, false));
    EXPECT_FALSE(QXPermissionWizard::shouldAutoRelaunch(false, false, false, false));
}

TEST(Successor, TheScript) {
    // The script is handed the start time along with the process id, since an id alone could by
    // then belong to another process.
    const std::string with = qx::QXSuccessor::successorScript(4242, "987654", "/opt/It's dir/bin/orlen-player", true);
    EXPECT_NE(with.find("/proc/4242/stat"), std::string::npos);
    EXPECT_NE(with.find("= '987654' ]"), std::string::npos);
    // Inside single quotes the shell has no escape, so an apostrophe is written by closing the
    // quotes, adding an escaped one and opening them again. Without that, the path would end at
    // "It" and the rest would be read as shell code.
    EXPECT_NE(with.find("QX_BACKGROUND_LAUNCH=1 setsid -f '/opt/It'\\''s dir/bin/orlen-player'"), std::string::npos)
        << with;
    // The script compares a program path with the target's and exits with 0 on a match, which is
    // how it knows the start worked and stops trying.
    EXPECT_NE(with.find("= '/opt/It'\\''s dir/bin/orlen-player' ] && exit 0"), std::string::npos) << with;
    const std::string without = qx::QXSuccessor::successorScript(4242, "987654", "/opt/x", false);
    EXPECT_EQ(without.find("QX_BACKGROUND_LAUNCH"), std::string::npos);
    EXPECT_NE(without.find("setsid -f '/opt/x'"), std::string::npos);
}

// A copy of the restart target under a folder named "It's dir", and the
// environment the successor hands it.
struct Target {
    fs::path folder;
    fs::path program;
    fs::path log;
    orlen::EnvMap environment;
    // The apostrophe and the space in the folder name put the script's quoting through a real
    // shell, not just through a string comparison.
    explicit Target(const std::string& hint) : folder(orlen::test::freshFolder(hint) / "It's dir") {
        fs::create_directories(folder);
        program = folder / "orlen-player";
        fs::copy_file(RESTART_TARGET, program);
        log = folder / "started.log";
        // The shell looks up its tools, setsid among them, through this PATH, and the started
        // program finds its log through the second variable.
        environment = {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}, {"RESTART_TARGET_LOG", log.string()}};
    }
    // The targets started so far, each ended.
    std::vector<std::string> endAll() {
        // A log line begins with the process id, and stoi stops at the space after it: "4242 1"
        // gives 4242. The programs run in sessions of their own, so they are signalled by id, not
        // through a child handle.
        auto lines = linesOf(log);
        for (const auto& line : lines) ::kill(std::stoi(line), SIGTERM);
        return lines;
    }
};

// Polls while the main queue keeps running and returns false once the limit of 30 has passed, so a
// start that never comes fails the test and does not hang it.
bool waitForLines(const fs::path& file, std::size_t n) {
    return orlen::MainQueue::runUntil([&] { return linesOf(file).size() >= n; }, 30);
}

TEST(Successor, StartsTheProgramOnceAfterTheOldProcessEnds) {
    Target target("successor-once");
    auto old = orlen::WatchedChild::start({"/bin/sleep", "30"});
    ASSERT_TRUE(old);
    auto successor = qx::QXSuccessor::start(old->pid(), target.program, true, target.environment);
    ASSERT_TRUE(successor);
    // The old process is still alive, so the successor must be waiting and the program cannot have
    // written its log yet.
    EXPECT_FALSE(fs::exists(target.log));
    old->end();
    ASSERT_TRUE(waitForLines(target.log, 1));
    // It stops as soon as the program runs: one start only.
    EXPECT_EQ(orlen::ProcessStart::waitForExit(*successor, std::chrono::seconds(30), std::chrono::milliseconds(20)),
              std::optional<int>(0));
    auto started = target.endAll();
    ASSERT_EQ(started.size(), 1u);
    // The trailing 1 is the background mark, which shows that the script's variable assignment
    // reached the program through setsid.
    EXPECT_TRUE(started[0].ends_with(" 1")) << started[0];
}

TEST(Successor, AReusedProcessIDIsToldApartByItsStartTime) {
    Target target("successor-reused");
    // A live process with another start time than the one the script waits for.
    auto other = orlen::WatchedChild::start({"/bin/sleep", "30"});
    ASSERT_TRUE(other);
    std::vector<std::string> env;
    for (const auto& [k, v] : target.environment) env.push_back(k + "=" + v);
    // The script is run directly so that it can be given a start time of "1", which the live
    // process does not have. It must take the mismatch to mean that the old process is gone and
    // start the program at once.
    int successor = orlen::ProcessStart::inNewSession(
        {"/bin/sh", "-c", qx::QXSuccessor::successorScript(other->pid(), "1", target.program.string(), false)}, env);
    ASSERT_GT(successor, 0);
    ASSERT_TRUE(waitForLines(target.log, 1));
    EXPECT_TRUE(other->exited() == std::nullopt);  // still running: the script did not wait for it
    EXPECT_EQ(orlen::ProcessStart::waitForExit(successor, std::chrono::seconds(30), std::chrono::milliseconds(20)),
              std::optional<int>(0));
    auto started = target.endAll();
    ASSERT_EQ(started.size(), 1u);
    // The script was built without the background flag, so the program finds the variable unset
    // and writes a dash.
    EXPECT_TRUE(started[0].ends_with(" -")) << started[0];
}

TEST(Successor, TheWizardRestartsQuitsOnlyWhenTheSuccessorStarted) {
    Target target("successor-wizard");
    std::map<std::string, bool> readings{{"accessibility", false}};
    {
        // No start time to wait on (the process is gone): no quit, the notice.
        auto gone = orlen::WatchedChild::start({"/bin/true"});
        ASSERT_TRUE(gone);
        // The id is read before the process is ended, so the rig gets the id of something that no
        // longer runs and the relauncher finds no start time to wait on.
        const int pid = gone->pid();
        gone->end();
        Rig rig(target.folder.parent_path() / "gone", {.environment = target.environment, .successor = target.program, .pid = pid});
        rig.configure(&readings, false);
        rig.wizard.relaunchApp(false);
        EXPECT_EQ(rig.host.events,
                  std::vector<std::string>{"notice: Could not restart Orlen Player. Quit and open it again."});
        const auto lines = rig.decisionLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("wizard: could not start the relauncher (")) << lines[0];
        // The background restart reports the failure through its result alone. The event count
        // stays at one, so no second notice is shown.
        EXPECT_FALSE(rig.wizard.restartInBackground());
        EXPECT_EQ(rig.host.events.size(), 1u);
    }
    {
        auto old = orlen::WatchedChild::start({"/bin/sleep", "30"});
        ASSERT_TRUE(old);
        Rig rig(target.folder.parent_path() / "live",
                {.environment = target.environment, .successor = target.program, .pid = old->pid()});
        rig.configure(&readings, false);
        EXPECT_TRUE(rig.wizard.restartInBackground());
        // The quit is asked for only after the successor has started, and with a short delay. The
        // host just records it, so the test has to end the old process itself further down.
        EXPECT_EQ(rig.host.events, std::vector<std::string>{"terminate after 0.200000"});
        // The relaunch mark carries the wall time of the restart; the failed and held restarts do
        // not set it.
        EXPECT_EQ(rig.store.number("QXPermWizard.midSetupRelaunchAt"), std::optional<double>(rig.clock.wall()));
        EXPECT_EQ(rig.decisionLines(),
                  std::vector<std::string>{"wizard: PERMISSION HELD BUT UNSEEN: a fresh copy of Orlen Player holds "
                                           "what this one reads as off; restarting in the background instead of asking"});
        old->end();
        ASSERT_TRUE(waitForLines(target.log, 1));
        // The successor shell is this test's child: it ends once the program runs.
        EXPECT_TRUE(orlen::MainQueue::runUntil(
            [] {
                // Each poll reaps at most one ended child and does not block. A result of 0 means
                // one is still running, and -1 with ECHILD means none is left, so the loop ends
                // when the successor shell has gone too.
                int status = 0;
                pid_t w = ::waitpid(-1, &status, WNOHANG);
                return w == -1 && errno == ECHILD;
            },
            30));
        auto started = target.endAll();
        ASSERT_EQ(started.size(), 1u);
        EXPECT_TRUE(started[0].ends_with(" 1")) << started[0];
    }
}

}  // namespace
