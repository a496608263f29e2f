// The permission layer as the application wires it: on a test machine every
// configured probe answers through the forced readings and the act hook
// starts with the configuration; elsewhere a marker changes nothing and no
// hook runs.
#include <gtest/gtest.h>

#include "App/PermissionsBinding.hpp"

#include <algorithm>

#include <gdk/gdk.h>
#include "Platform/AtomicFile.hpp"
#include "support/HidFixture.hpp"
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

}  // namespace
}  // namespace orlen
