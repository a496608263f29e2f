// The launch decision through the real wizard, record and store over a home
// folder of the test's own, with an injected clock and a step list standing
// in for the main loop's delays: the not-opened line, nothing outstanding
// (every id listed, the record written, no window), a skip overtaken by a
// grant, a skip whose switch reads on, settling and its cadence, the settle
// window, the mid-setup stamp, quiet mode turning a loss into a notice, and
// the fresh copy's suffixes with the confirmed-lost update.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sys/stat.h>

#include "PermissionKit/QXLaunchDecision.hpp"
#include "PermissionKit/QXLossNotice.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "Platform/MainQueue.hpp"
#include "WizardRig.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;
using qx::QXLaunchDecision;
using Strings = std::vector<std::string>;

struct Delivery final : qx::QXLossNoticeDelivery {
    Strings events;
    bool isBundledApp() const override { return true; }
    void deliver(const std::string& title, const std::string&, const Strings&) override {
        events.push_back("deliver " + title);
    }
    void withdraw() override { events.push_back("withdraw"); }
};

struct LaunchHost final : qx::QXLaunchHost {
    bool active = true;
    int deferred = 0;
    std::function<void()> again;
    bool isActive() const override { return active; }
    void presentWhenBroughtForward(std::function<void()> fn) override {
        ++deferred;
        again = std::move(fn);
    }
};

struct Step {
    double delay;
    std::function<void()> run;
};

struct LaunchRig {
    wizardrig::Rig rig;
    std::map<std::string, bool> readings{{"accessibility", false}, {"input-monitoring", false}};
    std::map<std::string, bool> switches;
    Delivery delivery;
    qx::QXLossNotice notice;
    LaunchHost host;
    std::deque<Step> steps;
    QXLaunchDecision decision;

    LaunchRig(const fs::path& home, wizardrig::Rig::Options options = {.environment = {{"QX_WIZARD_ANY_LAUNCH", "1"}}})
        : rig(home, std::move(options)),
          notice(rig.wizard, rig.store, delivery),
          decision({.wizard = rig.wizard,
                    .loss = notice,
                    .state = rig.state,
                    .store = rig.store,
                    .clock = rig.clock,
                    .login = rig.login,
                    .uptime = [this] { return rig.uptime; },
                    .after = [this](double delay, std::function<void()> fn) { steps.push_back({delay, std::move(fn)}); },
                    .host = host,
                    .parentPID = 4242,
                    .bundleName = "orlen-player",
                    .bundleID = "org.orlen.Player"}) {}

    // Both permissions with a switch reading as the test sets it.
    void configure() {
        auto make = [&](const std::string& id) {
            return qx::QXPermission(id, id == "accessibility" ? "Pointer control" : "Remote buttons",
                                    "So the phone can move the pointer across the room.",
                                    {"Move the pointer", "Click and scroll", "Reach the buttons"},
                                    "Orlen never reads what you type.", wizardrig::Rig::paneOf(id),
                                    [this, id] { return readings[id]; }, [this, id] { return switches[id]; }, {}, true,
                                    std::string("Something stops working."), {"Orlen Player"}, std::nullopt, true,
                                    std::nullopt, {}, false, true);
        };
        rig.wizard.configure({"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}},
                             wizardrig::Rig::brand(), {make("accessibility"), make("input-monitoring")}, false);
    }
    // Runs the next delayed step, moving the clock by its delay.
    double runStep() {
        auto step = std::move(steps.front());
        steps.pop_front();
        rig.clock.advance(step.delay);
        step.run();
        return step.delay;
    }
    Strings lines() { return rig.decisionLines(); }
    // What the wizard asked of the application, leaving out the legacy
    // repair every presenting starts.
    Strings events() const {
        Strings out;
        for (const auto& e : rig.host.events)
            if (!e.starts_with("legacy repair")) out.push_back(e);
        return out;
    }
};

fs::path home(const std::string& hint) { return orlen::test::freshFolder(hint); }

TEST(LaunchDecision, NotStartedAsAnAppOpensNothing) {
    LaunchRig r(home("launch-not-app"), {});
    r.configure();
    r.decision.presentIfNeeded(0);
    EXPECT_TRUE(r.steps.empty());
    EXPECT_EQ(r.lines(), Strings{"wizard: not opened: this copy was not started as an app (parent pid 4242, "
                                 "orlen-player), so this system answers its permission checks for whatever started "
                                 "it, not Orlen Player"});
}

TEST(LaunchDecision, NothingOutstandingWritesTheRecordAndOpensNothing) {
    LaunchRig r(home("launch-not-needed"));
    r.configure();
    r.readings["accessibility"] = true;
    r.rig.store.set("QXPermissionWizard.skipped.orlen-player", nlohmann::json({"accessibility", "input-monitoring"}));
    r.decision.presentIfNeeded(1.5);
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.runStep(), 1.5);
    EXPECT_TRUE(r.steps.empty()) << "no settling";
    EXPECT_EQ(r.lines(), (Strings{"wizard: granted since it was skipped, so the skip is cleared: accessibility",
                                  "wizard: not needed (granted or skipped: accessibility,input-monitoring)"}));
    EXPECT_EQ(r.rig.wizard.skippedIDs(), std::set<std::string>{"input-monitoring"});
    EXPECT_TRUE(r.events().empty()) << "no window";
    std::ifstream in(r.rig.state.fileURL());
    const auto record = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(record.is_object()) << r.rig.state.fileURL();
    for (const auto& entry : record["permissions"])
        EXPECT_EQ(entry["skipped"], entry["id"] == "input-monitoring") << entry.dump();
}

TEST(LaunchDecision, ASkipWhoseSwitchReadsOnStaysOutstanding) {
    LaunchRig r(home("launch-switch-on"));
    r.configure();
    r.rig.store.set("QXPermissionWizard.skipped.orlen-player", nlohmann::json({"accessibility", "input-monitoring"}));
    r.switches["accessibility"] = true;
    r.decision.presentIfNeeded(0);
    r.runStep();
    EXPECT_EQ(r.lines(), Strings{"wizard: presenting for accessibility"});
    EXPECT_EQ(r.events(), Strings{"present active"});
}

TEST(LaunchDecision, SettlingAndItsCadence) {
    {
        // Two outstanding, one held last run: no settling.
        LaunchRig r(home("launch-settle-partial"));
        r.rig.state.write({}, {});
        r.configure();
        r.decision.presentIfNeeded(0);
        r.runStep();
        EXPECT_TRUE(r.steps.empty());
        EXPECT_EQ(r.lines(), Strings{"wizard: presenting for accessibility,input-monitoring"});
    }
    // Both held last run: the record the last launch wrote says so.
    LaunchRig r(home("launch-settle"));
    r.readings = {{"accessibility", true}, {"input-monitoring", true}};
    r.configure();
    r.rig.state.write(r.rig.wizard.permissions(), {});
    LaunchRig fresh(r.rig.home);
    fresh.configure();
    ASSERT_EQ(fresh.rig.wizard.priorGranted(), (std::set<std::string>{"accessibility", "input-monitoring"}))
        << fresh.rig.wizard.priorRecordReason();
    // No login known: the longer window, 180 s.
    fresh.decision.presentIfNeeded(0);
    fresh.runStep();
    std::vector<double> delays;
    while (!fresh.steps.empty()) delays.push_back(fresh.runStep());
    // 0.5 s passes while under 15 s have gone, then 5 s until the 180 s end.
    ASSERT_GE(delays.size(), 30u);
    EXPECT_EQ(std::count(delays.begin(), delays.end(), 0.5), 30);
    EXPECT_EQ(std::count(delays.begin(), delays.end(), 5.0), static_cast<long>(delays.size()) - 30);
    EXPECT_EQ(delays.size(), 30u + 33u);
    auto lines = fresh.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "wizard: settling, accessibility,input-monitoring read false but were held last run");
    EXPECT_EQ(lines.back(), "wizard: presenting for accessibility,input-monitoring");
    EXPECT_EQ(fresh.events(), Strings{"present active"});
}

TEST(LaunchDecision, AGrantArrivingWhileSettlingEndsIt) {
    LaunchRig first(home("launch-settle-grant"));
    first.readings = {{"accessibility", true}, {"input-monitoring", true}};
    first.configure();
    first.rig.state.write(first.rig.wizard.permissions(), {});
    LaunchRig r(first.rig.home);
    r.configure();
    r.decision.presentIfNeeded(0);
    r.runStep();
    r.runStep();
    r.readings = {{"accessibility", true}, {"input-monitoring", true}};
    r.runStep();
    EXPECT_TRUE(r.steps.empty());
    EXPECT_EQ(r.lines().back(), "wizard: not needed (granted or skipped: accessibility,input-monitoring)");
    EXPECT_TRUE(r.events().empty());
}

TEST(LaunchDecision, TheSettleWindowAndItsRule) {
    struct Case {
        std::optional<double> sinceLogin;
        double uptime;
        double window;
    };
    const std::vector<Case> cases = {
        {120, 2000, 180}, {900, 2000, 60}, {std::nullopt, 2000, 180}, {900, 300, 180}, {599, 5000, 180},
        {600, 5000, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QXLaunchDecision::settleWindow(c.sinceLogin, c.uptime), c.window) << c.sinceLogin.value_or(-1);
    EXPECT_EQ(QXLaunchDecision::settleWindow(120, 2000, {0, 0, 0}), 0) << "a device ACL never settles";
    using S = std::set<std::string>;
    EXPECT_TRUE(QXLaunchDecision::shouldSettleBeforePresenting({"a", "b"}, S{"a", "b", "c"}));
    EXPECT_FALSE(QXLaunchDecision::shouldSettleBeforePresenting({"a", "b"}, S{"a"}));
    EXPECT_FALSE(QXLaunchDecision::shouldSettleBeforePresenting({}, S{"a"}));
    EXPECT_FALSE(QXLaunchDecision::shouldSettleBeforePresenting({"a"}, S{}));
}

TEST(LaunchDecision, TheMidSetupStamp) {
    struct Case {
        double age;
        bool presents;
    };
    int n = 0;
    for (const auto& c : std::vector<Case>{{299, true}, {300, false}}) {
        LaunchRig r(home("launch-mid-setup-" + std::to_string(n++)));
        r.configure();
        r.host.active = false;
        r.rig.store.set("QXPermWizard.midSetupRelaunchAt", r.rig.clock.wall() - c.age);
        r.decision.presentOrSurface({"accessibility"});
        EXPECT_FALSE(r.rig.store.value("QXPermWizard.midSetupRelaunchAt")) << c.age;
        EXPECT_EQ(r.events(), c.presents ? Strings{"present"} : Strings{}) << c.age;
        EXPECT_EQ(r.host.deferred, c.presents ? 0 : 1) << c.age;
        if (!c.presents) {
            EXPECT_EQ(r.lines(), Strings{"wizard: waiting for a person: Orlen Player was launched in the background "
                                         "(autostart at login), so the window opens the next time it is brought "
                                         "forward"});
            // Brought forward: decided afresh after 0.3 s.
            r.host.active = true;
            r.host.again();
            ASSERT_EQ(r.steps.size(), 1u);
            EXPECT_EQ(r.runStep(), 0.3);
            EXPECT_EQ(r.events(), Strings{"present active"});
        }
    }
}

TEST(LaunchDecision, QuietModeTurnsALossIntoANotice) {
    LaunchRig first(home("launch-quiet"));
    first.readings = {{"accessibility", true}, {"input-monitoring", false}};
    first.configure();
    first.rig.state.write(first.rig.wizard.permissions(), {});
    LaunchRig r(first.rig.home);
    r.configure();
    int installs = 0;
    r.decision.checkQuietly(0, [&] { ++installs; });
    EXPECT_EQ(installs, 1);
    while (!r.steps.empty()) r.runStep();
    EXPECT_EQ(r.delivery.events, Strings{"deliver Orlen Player lost Pointer control"});
    EXPECT_TRUE(r.events().empty()) << "never a window";
    const auto lines = r.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "wizard: quiet check: input-monitoring never held here; setup waits for a person's open "
                        "(no notice)"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "wizard: quiet check, off: accessibility"), lines.end());
}

fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(LaunchDecision, TheFreshCopysSuffixesAndConfirmedLoss) {
    const fs::path folder = home("launch-fresh");
    struct Case {
        std::string answer;
        std::string suffix;
        std::set<std::string> lost;
    };
    const std::vector<Case> cases = {
        {"not json", " (fresh check could not answer)", {}},
        {R"({"accessibility":false})", " (a fresh process reads it off too)", {"accessibility"}},
        {R"({"accessibility":true,"input-monitoring":false})", " (a fresh process reads it off too)", {"input-monitoring"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto copy = script(folder, "copy" + std::to_string(n), "echo '" + c.answer + "'");
        LaunchRig r(folder / ("home" + std::to_string(n++)),
                    {.environment = {{"QX_WIZARD_ANY_LAUNCH", "1"}}, .executable = copy});
        r.configure();
        r.rig.wizard.enableFreshProcessCheck();
        r.rig.state.setStoredHeldOnce({"accessibility", "input-monitoring"});
        r.decision.presentUnlessStale({"accessibility", "input-monitoring"});
        ASSERT_TRUE(orlen::MainQueue::runUntil([&] { return !r.events().empty(); }, 30)) << c.answer;
        EXPECT_EQ(r.lines(), Strings{"wizard: presenting for accessibility,input-monitoring" + c.suffix}) << c.answer;
        EXPECT_EQ(r.rig.state.confirmedLost(), c.lost) << c.answer;
        for (const auto& id : c.lost) EXPECT_FALSE(r.rig.state.storedHeldOnce().count(id)) << id;
    }
    // A fresh copy holding all, with live work holding the restart: the
    // restart is offered and this suffix says a restart is ruled out.
    const auto holds = script(folder, "holds", R"(echo '{"accessibility":true,"input-monitoring":true}')");
    LaunchRig r(folder / "home-held", {.environment = {{"QX_WIZARD_ANY_LAUNCH", "1"}}, .executable = holds});
    r.configure();
    r.rig.wizard.enableFreshProcessCheck();
    r.rig.host.hold = "a film is playing";
    r.decision.presentUnlessStale({"accessibility"});
    ASSERT_TRUE(orlen::MainQueue::runUntil([&] { return r.events().size() >= 2; }, 30));
    EXPECT_EQ(r.lines().back(),
              "wizard: presenting for accessibility (a fresh process holds it, and a restart is ruled out or used up)");
    EXPECT_EQ(r.events(), (Strings{"offer restart: a film is playing", "present active"}));
}

}  // namespace
