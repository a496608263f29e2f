// The permission layer as the application wires it: on a test machine every
// configured probe answers through the forced readings and the act hook
// starts with the configuration; elsewhere a marker changes nothing and no
// hook runs. The launch decision runs once after the configuration: a launch
// in the background defers the wizard until a window of the application is
// brought forward, any other launch only checks quietly.
#include <gtest/gtest.h>

#include "App/PermissionsBinding.hpp"

#include <algorithm>

#include <gdk/gdk.h>
#include <giomm/application.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include "Platform/AtomicFile.hpp"
#include "support/HidFixture.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

TEST(PermissionsBinding, TestMachineVerdictArmsTheHooks) {
    for (bool testMachine : {false, true}) {
        const fs::path home = test::freshFolder("permissions-binding");
        test::HidTree remotes;
        remotes.add("hidraw0", "0005:0000004C:00000266");
        PermissionsBinding::Setup setup;
        setup.environment = {{"HOME", home.string()}};
        setup.arguments = {"/opt/orlen-player/bin/orlen-player"};
        setup.device.hid = remotes.paths;
        setup.device.uinput = home / "no-uinput";
        setup.login = {"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50};
        setup.log = [](const std::string&) {};
        setup.identity.bundlePath = setup.arguments[0];
        setup.identity.arguments = setup.arguments;
        setup.identity.home = home.string();
        setup.testMachine = testMachine;
        Defaults store("qx", home / "store", Defaults::Mode::Memory);
        PermissionsBinding binding(std::move(setup), store);
        binding.configure(false);

        ASSERT_FALSE(AtomicFile::write(home / ".orlen-player" / qx::QXForcedWindowSwitch::markerName,
                                       R"({"window":"d","ids":["input-monitoring"]})", 0644));
        const auto& permissions = binding.wizard().permissions();
        const auto remote = std::find_if(permissions.begin(), permissions.end(),
                                         [](const qx::QXPermission& p) { return p.id() == "input-monitoring"; });
        ASSERT_NE(remote, permissions.end());
        EXPECT_EQ(remote->probe()(), !testMachine) << "test machine " << testMachine;
        EXPECT_EQ(binding.actHook().running(), testMachine);
        // The catalogue's own record is the real probe, never forced.
        EXPECT_TRUE(binding.permissions().siriRemote().probe()());
    }
}

TEST(PermissionsBinding, TheWizardPresentsThroughItsWindowOnlyWithADisplay) {
    const fs::path home = test::freshFolder("permissions-binding-present");
    PermissionsBinding::Setup setup;
    setup.environment = {{"HOME", home.string()}};
    setup.arguments = {"/opt/orlen-player/bin/orlen-player"};
    setup.device.uinput = home / "no-uinput";
    setup.login = {"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50};
    std::vector<std::string> lines;
    setup.log = [&](const std::string& line) { lines.push_back(line); };
    setup.identity.bundlePath = setup.arguments[0];
    setup.identity.arguments = setup.arguments;
    setup.identity.home = home.string();
    int placed = 0;
    setup.place = [&](Gtk::Window&) { ++placed; };
    Defaults store("qx", home / "store", Defaults::Mode::Memory);
    PermissionsBinding binding(std::move(setup), store);
    binding.configure(false);
    // The remote's request and the pointer's set-up button both reach the host.
    RemoteAccessWizard& remote = binding;
    remote.present(true);
    binding.pointerHooks().setUp();
    // The trackpad row's "Remove access" runs through the pointer grant's own route.
    EXPECT_EQ(binding.pointerHooks().grant, &binding.grants().pointerRoute());
    if (!gdk_display_get_default()) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), PermissionWizardHost::noDisplayLine), 2);
        EXPECT_EQ(binding.window().windowsMade(), 0);
        EXPECT_EQ(placed, 0);
    } else {
        // A suite of this program started the toolkit: the one window, placed once.
        EXPECT_EQ(binding.window().windowsMade(), 1);
        EXPECT_EQ(placed, 1);
        binding.window().close();
    }
}

TEST(PermissionsBinding, TheLaunchEntryFollowsHowTheCopyWasStarted) {
    using Entry = PermissionsBinding::LaunchEntry;
    struct Case {
        EnvMap environment;
        Entry entry;
    };
    const std::vector<Case> cases = {
        {{}, Entry::checkQuietly},
        {{{"DESKTOP_AUTOSTART_ID", "10d2f5c6"}}, Entry::presentIfNeeded},
        {{{"DESKTOP_AUTOSTART_ID", ""}}, Entry::checkQuietly},
        {{{"QX_BACKGROUND_LAUNCH", "1"}}, Entry::presentIfNeeded},
        {{{"QX_BACKGROUND_LAUNCH", "0"}}, Entry::checkQuietly},
    };
    for (const auto& c : cases) {
        const std::string label = c.environment.empty() ? "none" : c.environment.begin()->first + "=" + c.environment.begin()->second;
        EXPECT_EQ(PermissionsBinding::launchEntry(c.environment), c.entry) << label;
    }
}

// A binding over a home folder of the test's own, launched as an app, whose
// windows are a flag and a change hook the test drives.
struct LaunchRig {
    fs::path home;
    std::vector<std::string> lines;
    bool active = false;
    std::vector<std::function<void()>> observers;
    Defaults store;
    PermissionsBinding binding;

    static PermissionsBinding::Setup setupFor(LaunchRig& r, EnvMap extra) {
        PermissionsBinding::Setup setup;
        setup.environment = {{"HOME", r.home.string()}, {"QX_WIZARD_ANY_LAUNCH", "1"}};
        setup.environment.insert(extra.begin(), extra.end());
        setup.arguments = {"/opt/orlen-player/bin/orlen-player"};
        setup.device.uinput = r.home / "no-uinput";
        setup.login = {"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50};
        setup.log = [&r](const std::string& line) { r.lines.push_back(line); };
        setup.identity.bundlePath = setup.arguments[0];
        setup.identity.arguments = setup.arguments;
        setup.identity.home = r.home.string();
        // A copy that gives no answer: the check says so at once.
        setup.freshCopy = "/bin/false";
        setup.windows.anyWindowActive = [&r] { return r.active; };
        setup.windows.observeWindows = [&r](std::function<void()> fn) { r.observers.push_back(std::move(fn)); };
        return setup;
    }
    LaunchRig(const std::string& hint, EnvMap extra)
        : home(test::freshFolder(hint)),
          store("qx", home / "store", Defaults::Mode::Memory),
          binding(setupFor(*this, std::move(extra)), store) {}

    // The decision lines the log beside the record holds.
    std::vector<std::string> decisions() {
        binding.flushDecisions();
        std::vector<std::string> out;
        std::ifstream in(home / ".orlen-player" / "permission-decisions.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto value = nlohmann::json::parse(line, nullptr, false);
            if (value.is_object() && value.contains("decision")) out.push_back(value["decision"].get<std::string>());
        }
        return out;
    }
    bool logged(const std::string& start) {
        for (const auto& line : decisions())
            if (line.starts_with(start)) return true;
        return false;
    }
    void bringForward() {
        active = true;
        for (auto& fn : observers) fn();
    }
    // The wizard's window, or the line that says there is no display.
    bool presented() {
        return binding.window().windowsMade() > 0 ||
               std::count(lines.begin(), lines.end(), PermissionWizardHost::noDisplayLine) > 0;
    }
};

TEST(PermissionsBinding, ABackgroundLaunchOpensTheWizardOnceBroughtForward) {
    LaunchRig r("permissions-binding-background", {{"QX_BACKGROUND_LAUNCH", "1"}});
    auto application = Gio::Application::create("org.orlen.test.launch", Gio::Application::Flags::NON_UNIQUE);
    // Before the configuration nothing is decided.
    r.binding.decideAtLaunch(application);
    EXPECT_EQ(r.binding.launchDecision(), nullptr);
    r.binding.configure(false);
    r.binding.decideAtLaunch(application);
    ASSERT_NE(r.binding.launchDecision(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return r.binding.launchHost().waiting(); }))
        << "the pointer's grant is missing and nobody uses the application yet";
    EXPECT_TRUE(r.logged("wizard: waiting for a person: Orlen Player was launched in the background"));
    EXPECT_FALSE(r.presented());
    // A window change while nothing is active keeps it waiting.
    for (auto& fn : r.observers) fn();
    EXPECT_TRUE(r.binding.launchHost().waiting());
    r.bringForward();
    EXPECT_FALSE(r.binding.launchHost().waiting());
    ASSERT_TRUE(test::waitFor([&] { return r.presented(); },
        orlen::test::loopWaitCeiling)) << "decided afresh and presented";
    EXPECT_TRUE(r.logged("wizard: presenting for accessibility"));
    EXPECT_TRUE(r.logged("wizard: presenting for accessibility") &&
                [&] {
                    for (const auto& line : r.decisions())
                        if (line.find("(fresh check could not answer)") != std::string::npos) return true;
                    return false;
                }())
        << "the fresh copy was asked";
    // Decided once a run.
    auto* decision = r.binding.launchDecision();
    r.binding.decideAtLaunch(application);
    EXPECT_EQ(r.binding.launchDecision(), decision);
    if (r.binding.window().windowsMade() > 0) r.binding.window().close();
}

TEST(PermissionsBinding, AnyOtherLaunchOnlyChecksQuietly) {
    LaunchRig r("permissions-binding-quiet", {});
    auto application = Gio::Application::create("org.orlen.test.quiet", Gio::Application::Flags::NON_UNIQUE);
    r.binding.configure(false);
    r.binding.decideAtLaunch(application);
    ASSERT_TRUE(test::waitFor([&] { return r.logged("wizard: quiet check: "); }));
    EXPECT_TRUE(r.logged("wizard: quiet check: accessibility"));
    // Never held here: no notice, no window, nothing deferred, and without an
    // installed desktop entry no click action either.
    EXPECT_TRUE(r.binding.lossNotice()->lostIDs().empty());
    EXPECT_FALSE(r.binding.launchHost().waiting());
    EXPECT_FALSE(r.presented());
    EXPECT_FALSE(application->lookup_action(qx::QXLossNoticeDesktop::actionName));
}

}  // namespace
}  // namespace orlen
