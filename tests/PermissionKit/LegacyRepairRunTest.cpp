// The legacy identity repair's launch run and its "--permission-repair-legacy"
// tool, over a product with a temporary owned folder of real prefixes.
#include "PermissionKit/QXLegacyRepairRun.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "LegacyFixtures.hpp"

using qx::QXLegacyRepairRun;
using qx::QXOwnedBundleFolder;
using qx::QXPermission;
using Pane = qx::QXPermissionProbes::Pane;
namespace fs = std::filesystem;
using namespace orlen::test::legacy;

namespace {

// The probe captures `granted` by value, so a permission's reading is fixed when it is built. A
// test that wants another reading builds another permission instead of changing this one.
QXPermission legacyPermission(std::string id, std::string_view pane, bool granted) {
    return QXPermission(std::move(id), "T", "So it can work.", {"a", "b", "c"}, "Only this, never that.",
                        std::string(pane), [granted] { return granted; }, {}, {}, false, std::nullopt, {},
                        std::nullopt, false, std::nullopt, {}, false, false);
}

// The closures handed to `run` capture `this`, so a rig must stay where it was built and not be
// copied or moved. They read the members when called, which lets a test change `product`,
// `permissions` or `toolRun` after construction and still be seen. Members are built in
// declaration order, so `run` comes last, after all it refers to.
struct RunRig {
    fs::path folder = orlen::test::freshFolder("legacy-run");
    orlen::Defaults store{"qx", folder, orlen::Defaults::Mode::Memory};
    orlen::RunningApps apps{static_cast<unsigned>(::getuid())};
    qx::QXSystemSettingsRefresh refresh{store, apps};
    // The clock is fixed, so the time an apply records can be compared exactly.
    qx::QXLegacyRepairActions actions{{store, refresh, folder / "cache", [] { return 2'000'000'000.0; }}};
    qx::QXLegacyIdentityRepair::Status status;
    qx::QXWizardProduct product{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    std::vector<QXPermission> permissions{legacyPermission("accessibility", Pane::accessibility, false)};
    bool toolRun = false;
    int selftests = 0;
    std::vector<std::string> decisions;
    std::ostringstream out;
    std::string ownID = "org.orlenplayer.Player";
    QXLegacyRepairRun run{{[this] { return product; }, [this] { return permissions; }, [this] { return toolRun; },
                           {}, actions, status, ownID, "/nonexistent/bin/orlen-player",
                           {{folder / "data"}, ""}, folder / "home", out,
                           [this](const std::string& line) { decisions.push_back(line); },
                           [this] { return ++selftests > 0; }}};
};

}  // namespace

// Refusals end with status 2, both for a missing configuration and for wrong flags; the output
// line tells them apart.
TEST(LegacyRepairRun, ToolRefusesWhatItCannotMeasureAndWrongFlags) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool configured;
        int status;
        std::string out;
    };
    const std::string usage = "usage: --permission-repair-legacy --dry-run | --apply | --selftest\n";
    // The last case is unconfigured and also carries both contradictory flags, yet it ends with 0.
    // That pins the order: `--selftest` is looked for before the configuration check and before
    // the flag check.
    const Case cases[] = {
        {"unconfigured", {"--permission-repair-legacy", "--dry-run"}, false, 2,
         "legacy repair: NOT MEASURED (configure() has not run)\n"},
        {"neither", {"--permission-repair-legacy"}, true, 2, usage},
        {"both", {"--permission-repair-legacy", "--dry-run", "--apply"}, true, 2, usage},
        {"the self-test before anything", {"--permission-repair-legacy", "--dry-run", "--apply", "--selftest"}, false,
         0, ""},
    };
    for (const Case& c : cases) {
        RunRig r;
        // An empty permission list is what the tool reports as `configure() has not run`; the
        // product itself stays set.
        if (!c.configured) r.permissions.clear();
        EXPECT_EQ(r.run.runCLI(c.arguments), c.status) << c.what;
        // The self-test case prints nothing because the rig's hook only counts its calls and
        // returns true, which becomes status 0.
        EXPECT_EQ(r.out.str(), c.out) << c.what;
    }
}

// Having no legacy ids and no owned folders is not a refusal: the header spells out each missing
// part and the status is still 0.
TEST(LegacyRepairRun, DryRunPrintsTheHeaderAndNothingToDo) {
    RunRig r;
    EXPECT_EQ(r.run.runCLI({"--permission-repair-legacy", "--dry-run"}), 0);
    EXPECT_EQ(r.out.str(),
              "legacy repair (dry run, nothing changed): own id org.orlenplayer.Player; legacy ids: none declared; "
              "LaunchServices dump: NOT READ; owned folders: none declared\n"
              "  nothing to do\n"
              "  0 copies found\n");
}

TEST(LegacyRepairRun, ApplyMovesAnOwnedPrefixAside) {
    RunRig r;
    const fs::path owned = r.folder / "opt";
    // The path is resolved while the prefix still exists, since `canonical` throws on a missing
    // path. The expected output needs the resolved form, which differs from the plain one if the
    // temporary folder is reached through a symlink.
    const fs::path old = fs::canonical(prefix(owned / "old-player", "com.example.old", "Old Player"));
    r.product.legacyBundleIdentifiers = {"com.example.old"};
    r.product.ownedBundleFolders = {{owned, QXOwnedBundleFolder::Disposition::rename}};

    EXPECT_EQ(r.run.runCLI({"--permission-repair-legacy", "--dry-run"}), 0);
    EXPECT_TRUE(fs::exists(old)) << "a dry run changes nothing";
    const std::string header = "legacy repair (dry run, nothing changed): own id org.orlenplayer.Player; legacy "
                               "ids: com.example.old; LaunchServices dump: NOT READ; owned folders: " +
                               fs::canonical(owned).string() + " (rename)\n";
    // The planned rename does not raise the count: prefixes in owned folders are listed as steps,
    // while `copies found` stays 0.
    EXPECT_EQ(r.out.str(), header + "  rename " + old.string() +
                               "  [com.example.old, in a folder this app owns]\n"
                               "  note: no privacy database on Linux: device access follows udev rules, not the "
                               "app's identity\n"
                               "  0 copies found\n");

    // Drops the dry run's text, so the search below sees only what the apply printed.
    r.out.str("");
    EXPECT_EQ(r.run.runCLI({"--permission-repair-legacy", "--apply"}), 0);
    EXPECT_FALSE(fs::exists(old));
    // The id and `.disabled` are appended to the whole path, so the prefix stays in its parent
    // folder and the name tells which id it had.
    EXPECT_TRUE(fs::exists(old.string() + ".com.example.old.disabled"));
    EXPECT_NE(r.out.str().find("  legacy repair: renamed to " + old.string() + ".com.example.old.disabled"),
              std::string::npos)
        << r.out.str();
    // An apply also records the time of the change under the product's slug, here the rig's fixed
    // clock.
    EXPECT_EQ(r.refresh.epoch("orlen-player"), 2'000'000'000.0);
}

// A plan holding only notes still reads as nothing to do, and the note is left out. Once there is
// a copy, its step and the note are joined with ` | `, and the count of 1 takes the singular.
TEST(LegacyRepairRun, ReportCountsCopies) {
    qx::QXLegacyIdentityRepair::Plan plan;
    EXPECT_EQ(QXLegacyRepairRun::reportLine(plan, "own"), "legacy repair: 0 old copies found; plan: nothing to do");
    plan.notes = {"a note"};
    EXPECT_EQ(QXLegacyRepairRun::reportLine(plan, "own"), "legacy repair: 0 old copies found; plan: nothing to do");
    plan.copies = {{"/opt/a/bin/a", "old", true}};
    EXPECT_EQ(QXLegacyRepairRun::reportLine(plan, "own"),
              "legacy repair: 1 old copy found; plan: unregister /opt/a/bin/a  [old, legacy id] | note: a note");
}

// The result has three values: no value means the question could not be answered, false means not
// shown to be off. An empty id list gives false even with the second argument false. With ids, a
// false second argument or absent readings give no value. Once readings exist, an id missing from
// them counts against off, just like one read as held.
TEST(LegacyRepairRun, FreshScreenOffNeedsEveryIdReadOff) {
    using R = qx::QXFreshCopy::Readings;
    EXPECT_EQ(QXLegacyRepairRun::freshScreenOff({}, false, std::nullopt), false);
    EXPECT_EQ(QXLegacyRepairRun::freshScreenOff({"s"}, false, R{{"s", false}}), std::nullopt);
    EXPECT_EQ(QXLegacyRepairRun::freshScreenOff({"s"}, true, std::nullopt), std::nullopt);
    EXPECT_EQ(QXLegacyRepairRun::freshScreenOff({"s"}, true, R{}), false);
    EXPECT_EQ(QXLegacyRepairRun::freshScreenOff({"s"}, true, R{{"t", false}}), false);
    EXPECT_EQ(QXLegacyRepairRun::freshScreenOff({"s"}, true, R{{"s", true}}), false);
    EXPECT_EQ(QXLegacyRepairRun::freshScreenOff({"s", "t"}, true, R{{"s", false}, {"t", false}}), true);
}

TEST(LegacyRepairRun, LaunchRunEndsEarlyAndRunsOnce) {
    {
        RunRig r;  // no legacy ids: nothing, even with an outstanding permission
        r.run.runIfNeeded(r.product, r.permissions);
        EXPECT_FALSE(r.run.ranThisLaunch());
    }
    {
        RunRig r;  // a tool run: nothing
        r.product.legacyBundleIdentifiers = {"com.example.old"};
        r.toolRun = true;
        r.run.runIfNeeded(r.product, r.permissions);
        EXPECT_FALSE(r.run.ranThisLaunch());
    }
    RunRig r;
    r.product.legacyBundleIdentifiers = {"com.example.old"};
    // Everything granted: nothing runs, and a later presentation checks again.
    r.run.runIfNeeded(r.product, {legacyPermission("accessibility", Pane::accessibility, true)});
    EXPECT_FALSE(r.run.ranThisLaunch());
    r.run.runIfNeeded(r.product, r.permissions);
    // The flag is already set when the call returns, before the work is drained.
    EXPECT_TRUE(r.run.ranThisLaunch());
    r.run.drain();
    ASSERT_TRUE(orlen::test::waitFor([&] { return !r.decisions.empty(); }));
    EXPECT_EQ(r.decisions, std::vector<std::string>{"legacy repair: 0 old copies found; plan: nothing to do"});
    r.run.runIfNeeded(r.product, r.permissions);
    r.run.drain();
    // Both the run and the posted work are emptied before counting; otherwise a late second line
    // could arrive after the check and go unnoticed.
    ASSERT_TRUE(orlen::test::drainPosted());
    EXPECT_EQ(r.decisions.size(), 1u) << "a second presentation runs nothing";
    EXPECT_TRUE(r.status.clearedServices.get().empty());
}
