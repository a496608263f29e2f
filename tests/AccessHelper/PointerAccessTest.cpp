#include "AccessHelper/PointerAccessRules.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AccessHelper/AccessHelperTool.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/DeviceAccess.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) out += (out.empty() ? "" : " ") + a;
    return out;
}

// A system laid out under a temporary root, with the commands the helper
// runs logged; modprobe makes the node when the kernel has the module.
struct FakeSystem {
    fs::path root = orlen::test::freshFolder("system");
    std::vector<std::string> steps;
    bool kernelHasUinput = true;

    AccessHelperTool tool() {
        return AccessHelperTool({root, [this](const std::vector<std::string>& argv) {
                                     steps.push_back(joined(argv));
                                     if (argv[0] != "modprobe") return 0;
                                     if (!kernelHasUinput) return 1;
                                     AtomicFile::write(root / "dev/uinput", "");
                                     return 0;
                                 }});
    }
    void node() { ASSERT_EQ(AtomicFile::write(root / "dev/uinput", ""), std::nullopt); }
    void udev() { ASSERT_EQ(AtomicFile::write(root / "run/udev/control", ""), std::nullopt); }
    bool has(const char* path) const { return fs::exists(root / path); }
};

const std::string trigger = "udevadm trigger --action=change --sysname-match=uinput";
const std::string settle = "udevadm settle --timeout=5";

}  // namespace

TEST(PointerAccessRules, InstallsTheRuleAndModuleExactlyAndRemovesThem) {
    const auto root = orlen::test::freshFolder("pointer-root");
    EXPECT_EQ(PointerAccessRules::udevRules(),
              "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", OPTIONS+=\"static_node=uinput\", TAG+=\"uaccess\"\n");
    EXPECT_EQ(PointerAccessRules::modules(), "uinput\n");
    ASSERT_EQ(PointerAccessRules::install(root), std::nullopt);
    const auto rules = AtomicFile::read(root / PointerAccessRules::rulesPath);
    EXPECT_EQ(rules, PointerAccessRules::udevRules());
    EXPECT_EQ(AtomicFile::read(root / PointerAccessRules::modulesPath), "uinput\n");
    for (const char* path : {PointerAccessRules::rulesPath, PointerAccessRules::modulesPath})
        EXPECT_EQ(fs::status(root / path).permissions() & fs::perms::all, fs::perms(0644)) << path;

    // What the session's reading takes for "our rule" is what was written.
    DeviceAccessPaths paths;
    paths.etc = root / "etc";
    EXPECT_TRUE(DeviceAccess({}, paths).pointerRuleInstalled());

    ASSERT_EQ(PointerAccessRules::install(root), std::nullopt);
    EXPECT_EQ(AtomicFile::read(root / PointerAccessRules::rulesPath), rules) << "a reinstall is byte-identical";
    ASSERT_EQ(PointerAccessRules::remove(root), std::nullopt);
    EXPECT_FALSE(fs::exists(root / PointerAccessRules::rulesPath));
    EXPECT_FALSE(fs::exists(root / PointerAccessRules::modulesPath));
    EXPECT_EQ(PointerAccessRules::remove(root), std::nullopt) << "nothing there is fine";
    fs::remove_all(root);
}

TEST(AccessHelperTool, RefusesAnythingElseAndWritesNothing) {
    FakeSystem system;
    system.node();
    system.udev();
    const std::vector<std::vector<std::string>> refused = {
        {"pointer-access", "enable"},
        {"pointer-access", "install", "/tmp/x"},
        {"pointer-access"},
        {"remote; rm -rf /"},
        {"pointer-access; rm -rf /", "install"},
        {"pointer-access", "install; rm -rf /"},
    };
    for (const auto& args : refused) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(system.tool().run(args), AccessHelperTool::refused) << joined(args);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), AccessHelperTool::usage);
    }
    EXPECT_TRUE(system.steps.empty()) << joined(system.steps);
    EXPECT_FALSE(system.has("etc"));
    fs::remove_all(system.root);
}

TEST(AccessHelperTool, PointerStepsInOrderAndTheirExits) {
    struct Case {
        const char* name;
        bool node, udev, kernelHasUinput;
        std::vector<std::string> verb;
        int exit;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"node present", true, true, true, {"pointer-access", "install"}, 0, {trigger, settle}},
        {"module loaded first", false, true, true, {"pointer-access", "install"}, 0,
         {"modprobe uinput", trigger, settle}},
        {"kernel without uinput", false, true, false, {"pointer-access", "install"}, 3, {"modprobe uinput"}},
        {"no udev", true, false, true, {"pointer-access", "install"}, 4, {}},
        {"remove", true, true, true, {"pointer-access", "remove"}, 0, {trigger, settle}},
        {"remove without udev", true, false, true, {"pointer-access", "remove"}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.kernelHasUinput = c.kernelHasUinput;
        if (c.node) system.node();
        if (c.udev) system.udev();
        const bool install = c.verb[1] == "install";
        if (!install) {
            ASSERT_EQ(PointerAccessRules::install(system.root), std::nullopt);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(system.tool().run(c.verb), c.exit);
        const auto out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(system.steps, c.steps);
        EXPECT_EQ(system.has(PointerAccessRules::rulesPath), install);
        EXPECT_EQ(system.has(PointerAccessRules::modulesPath), install);
        EXPECT_EQ(out, c.exit == 0 ? (install ? "pointer access installed\n" : "pointer access removed\n") : "");
        fs::remove_all(system.root);
    }
}

TEST(AccessHelperTool, AFileThatCannotBeWrittenExitsOne) {
    FakeSystem system;
    system.node();
    system.udev();
    // A plain file where the rules folder must be.
    ASSERT_EQ(AtomicFile::write(system.root / "etc/udev/rules.d", "not a folder"), std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(system.tool().run({"pointer-access", "install"}), AccessHelperTool::writeFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(PointerAccessRules::rulesPath), std::string::npos);
    EXPECT_TRUE(system.steps.empty());
    fs::remove_all(system.root);
}

TEST(AccessHelperTool, RemoteStepsGoThroughTheRunner) {
    FakeSystem system;
    testing::internal::CaptureStdout();
    EXPECT_EQ(system.tool().run({"remote-access", "install"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "remote access installed\n");
    EXPECT_EQ(system.steps, (std::vector<std::string>{
                                "systemd-hwdb update",
                                "udevadm trigger --action=change --subsystem-match=hidraw --subsystem-match=input"}));
    fs::remove_all(system.root);
}

TEST(AccessHelperTool, SystemRunnerFindsToolsOnlyInTheSystemFolders) {
    const auto run = AccessHelperTool::systemRunner();
    EXPECT_EQ(run({"true"}), 0);
    EXPECT_EQ(run({"false"}), 1);
    EXPECT_EQ(run({"sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(run({"sh", "-c", "test \"$PATH\" = /usr/sbin:/usr/bin:/sbin:/bin"}), 0) << "its own PATH only";
    // A program outside them is never run, by name or by path.
    const auto folder = orlen::test::freshFolder("path");
    ASSERT_EQ(AtomicFile::write(folder / "orlen-no-such-tool", "#!/bin/sh\nexit 0\n", 0755), std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"orlen-no-such-tool"}), -1);
    EXPECT_EQ(run({(folder / "orlen-no-such-tool").string()}), -1);
    testing::internal::GetCapturedStderr();
    fs::remove_all(folder);
}
