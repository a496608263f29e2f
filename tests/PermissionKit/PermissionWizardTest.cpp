// The wizard's configuration and run classification: which runs are tool
// runs or tool questions, which launches count as the desktop's, the style
// and store-suite rules, what configuring leaves on disk and in the store,
// the skip marks, and the fresh copy's own answer.
#include <gtest/gtest.h>

#include "PermissionKit/QXWizardStyle.hpp"
#include "Platform/AtomicFile.hpp"
#include "WizardRig.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;
using qx::QXPermissionWizard;
using wizardrig::Rig;

TEST(PermissionWizard, RunClassification) {
    // Each case answers two separate questions about one launch. In this table a tool question is
    // also a tool run, but not the other way round: --selftest alone and a bare start from a build
    // folder are tool runs only.
    struct Case {
        std::vector<std::string> arguments;
        std::string bundle;
        bool cliQuestion;
        bool toolRun;
    };
    const std::string installed = "/opt/orlen-player/bin/orlen-player";
    // Flags are looked for after the first argument, and the path is judged on its own. A build or
    // .build folder makes a tool run without any flag, while a copy in Downloads or on a USB drive
    // does not. A GApplication flag or a file to open leaves the run an ordinary one.
    const std::vector<Case> cases = {
        {{installed, "--permission-check"}, installed, true, true},
        // Without its folder the window-shot tool still makes a tool question.
        {{installed, "--permission-windowshot"}, installed, true, true},
        {{installed, "--permission-lint", "--selftest"}, installed, true, true},
        {{"/x/App", "--selftest"}, "/x/App", false, true},
        // A lone "--" argument stands where the program would.
        {{"--selftest"}, installed, false, false},
        {{installed, "--gapplication-service"}, installed, false, false},
        {{installed}, "/home/u/src/orlen/build/bin/orlen-player", false, true},
        {{installed}, "/home/u/src/orlen/.build/release/orlen-player", false, true},
        {{installed}, "/home/u/Downloads/orlen-player/bin/orlen-player", false, false},
        {{installed}, "/media/usb/orlen-player/bin/orlen-player", false, false},
        {{installed, "movie.mkv"}, installed, false, false},
    };
    for (const auto& c : cases) {
        // The tool question depends on the arguments alone, whereas the tool run below also needs
        // the bundle path.
        EXPECT_EQ(QXPermissionWizard::isCLIQuestion(c.arguments), c.cliQuestion) << c.arguments.back();
        EXPECT_EQ(QXPermissionWizard::isToolRun(c.arguments, c.bundle), c.toolRun)
            << c.arguments.back() << " at " << c.bundle;
    }
}

TEST(PermissionWizard, LaunchedAsTheDesktopsApp) {
    using Parent = QXPermissionWizard::Parent;
    const fs::path prefix = "/opt/orlen-player";
    const std::string inside = "/opt/orlen-player/bin/orlen-player";
    // Cases with this path are run with an empty prefix, as a copy that belongs to no
    // installation.
    const std::string outside = "/home/u/orlen-player";
    // The user id the launch is judged for. Comparing it with the parent's id is what separates
    // the user's own service manager from someone else's.
    const long me = 1000;
    // The parent is given as pid, name and user id. Parent and environment are plain data here, so
    // no case depends on how the test itself was started.
    struct Case {
        std::string path;
        Parent parent;
        orlen::EnvMap environment;
        bool expected;
        const char* why;
    };
    // The override wins even for a shell start outside any prefix, but only with the exact value
    // 1. Pid 1 counts despite its user id of 0, provided the program is inside a prefix. Another
    // systemd counts only when its user id equals me, so 1000 passes and 1001 does not. From a
    // shell, a desktop file or an activation token in the environment is enough.
    const std::vector<Case> cases = {
        {outside, {4242, "bash", 1000}, {{"QX_WIZARD_ANY_LAUNCH", "1"}}, true, "any launch"},
        {inside, {4242, "bash", 1000}, {{"QX_WIZARD_ANY_LAUNCH", "true"}}, false, "only \"1\" counts"},
        {inside, {1, "systemd", 0}, {}, true, "started by init"},
        {outside, {1, "systemd", 0}, {}, false, "init, but outside any prefix"},
        {inside, {880, "systemd", 1000}, {}, true, "the user's service manager"},
        {inside, {880, "systemd", 1001}, {}, false, "someone else's service manager"},
        {inside, {4242, "bash", 1000}, {{"GIO_LAUNCHED_DESKTOP_FILE", "/usr/share/applications/o.desktop"}}, true,
         "a desktop file launch"},
        {inside, {4242, "bash", 1000}, {{"XDG_ACTIVATION_TOKEN", "t"}}, true, "an activation token"},
        {inside, {4242, "bash", 1000}, {}, false, "a shell"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QXPermissionWizard::launchedAsApp(c.path, c.parent, c.environment, c.path == outside ? fs::path() : prefix, me),
                  c.expected)
            << c.why;
}

TEST(PermissionWizard, StyleAndStoreSuite) {
    const fs::path home = orlen::test::freshFolder("wizard-style");
    orlen::Defaults standard("std", home, orlen::Defaults::Mode::Memory);
    using qx::QXWizardStyle;
    using Styles = qx::QXWizardStyles;
    // With nothing in the environment or the store, the built-in default is the checklist.
    EXPECT_EQ(Styles::current({}, standard), QXWizardStyle::checklist);
    standard.set("QXPermissionWizardStyle", "stepper");
    // The capital C makes the environment word invalid, so it is passed over and the stored
    // stepper applies. Spelled exactly, as in the next check, the environment beats the store.
    EXPECT_EQ(Styles::current({{"QX_PERMISSION_WIZARD_STYLE", "Checklist"}}, standard), QXWizardStyle::stepper);
    EXPECT_EQ(Styles::current({{"QX_PERMISSION_WIZARD_STYLE", "checklist"}}, standard), QXWizardStyle::checklist);
    // The stored word is case-sensitive too. It is ignored, so the result is whatever fallback the
    // caller gives, or the checklist when none is given.
    standard.set("QXPermissionWizardStyle", "STEPPER");
    EXPECT_EQ(Styles::current({}, standard, QXWizardStyle::stepper), QXWizardStyle::stepper);
    EXPECT_EQ(Styles::current({}, standard), QXWizardStyle::checklist);

    // A suite name may hold ASCII letters, digits, dots, dashes and underscores, up to 100
    // characters. Empty names, a leading dot, slashes, spaces and non-ASCII bytes are refused,
    // which keeps a name such as ../x from acting as a path.
    const std::vector<std::pair<std::string, bool>> suites = {
        {"fleet.capture", true}, {"a", true},     {"A-b_c.9", true},         {"", false},
        {"../x", false},         {".hidden", false}, {"a/b", false},       {"has space", false},
        {std::string(100, 'x'), true}, {std::string(101, 'x'), false}, {"caf\xc3\xa9", false},
    };
    for (const auto& [name, ok] : suites)
        EXPECT_EQ(QXPermissionWizard::storeSuite({{"FLEET_CAPTURE_DEFAULTS_SUITE", name}}).has_value(), ok) << name;
    // A variable that is not set gives no suite, the same answer as a refused name.
    EXPECT_FALSE(QXPermissionWizard::storeSuite({}).has_value());
}

// Presenting a configured wizard asks the legacy identity repair first, with
// the configured product and permissions; before configuration it does not.
TEST(PermissionWizard, PresentAsksTheLegacyRepairOnceConfigured) {
    Rig rig(orlen::test::freshFolder("wizard-legacy"), {});
    // Nothing is configured yet, so there is no product or permission list to repair for, and the
    // host sees the present call alone.
    rig.wizard.present(false);
    EXPECT_EQ(rig.host.events, std::vector<std::string>{"present"});
    std::map<std::string, bool> readings;
    rig.configure(&readings);
    // Clears what came before, so the comparison below covers the second present call only.
    rig.host.events.clear();
    rig.wizard.present(true);
    // The repair has to come before the window is presented. The 2 is the number of configured
    // permissions, and the true passed to present shows up as "active".
    EXPECT_EQ(rig.host.events, (std::vector<std::string>{"legacy repair orlen-player 2", "present active"}));
}

// Follows launches of one product through its files. The first three blocks share home, so each
// starts from the record left there before it and their order matters. The last two use folders of
// their own, so an absent record means that the run wrote none.
TEST(PermissionWizard, ConfigureJudgesWritesAndStartsTheHook) {
    const fs::path home = orlen::test::freshFolder("wizard-configure");
    std::map<std::string, bool> readings{{"accessibility", true}, {"input-monitoring", false}};
    {
        // An installed copy writes the record and marks the installed launch.
        Rig rig(home, {});
        rig.configure(&readings);
        EXPECT_EQ(rig.wizard.permissions().size(), 2u);
        EXPECT_TRUE(rig.store.boolOr("QXPermissionWizard.launchedInstalled.orlen-player", false));
        EXPECT_TRUE(fs::exists(home / ".orlen-player" / "permissions.json"));
        // There was no earlier record in this folder, so no identity change is noted. The third
        // block, which finds another program's record, is where this key appears.
        EXPECT_FALSE(rig.store.has("QXSystemSettingsRefresh.identityEpoch.orlen-player"));
        EXPECT_EQ(rig.actStarts, 1);
        // Copy findings are written to standard error, so an empty stream means that the rig's own
        // permissions meet the lint's rules.
        EXPECT_TRUE(rig.err.str().empty()) << rig.err.str();
        EXPECT_EQ(QXPermissionWizard::contentHeight, 700);
    }
    {
        // The next launch finds its own record: the remote pointer was held.
        Rig rig(home, {});
        rig.configure(&readings, false);
        // Only accessibility was held at the first launch, so input-monitoring must not appear
        // here. The set comes from the record on disk, since this is a new wizard.
        EXPECT_EQ(rig.wizard.priorGranted(), std::set<std::string>{"accessibility"});
        EXPECT_FALSE(rig.wizard.priorRecordReason().empty());
        // The facts object has to carry the same reason as the wizard, or the two would explain
        // one launch differently.
        EXPECT_EQ(rig.facts.priorRecordReason(), rig.wizard.priorRecordReason());
    }
    // Another identity's record: an identity change is recorded at the launch time.
    ASSERT_FALSE(orlen::AtomicFile::write(home / ".orlen-player" / "permissions.json",
                                          R"({"bundle_id":"com.other.app","permissions":[]})", 0600));
    {
        Rig rig(home, {});
        rig.configure(&readings);
        EXPECT_EQ(rig.wizard.priorRecordWriter(), std::optional<std::string>("com.other.app"));
        // The epoch is the launch time from the rig's identity and not the moment of the check, so
        // the comparison can be exact.
        EXPECT_EQ(rig.store.number("QXSystemSettingsRefresh.identityEpoch.orlen-player"),
                  std::optional<double>(*rig.identity.launchTime));
        EXPECT_TRUE(rig.wizard.priorGranted().empty());
    }
    {
        // A tool question judges but writes nothing.
        const fs::path other = orlen::test::freshFolder("wizard-configure-cli");
        // The flag makes this a tool question although the program path is the rig's default one.
        // A non-empty reason together with no file and no mark shows that judging and writing are
        // separate steps.
        Rig rig(other, {.arguments = {"--permission-check"}});
        rig.configure(&readings);
        EXPECT_FALSE(fs::exists(other / ".orlen-player" / "permissions.json"));
        EXPECT_FALSE(rig.store.has("QXPermissionWizard.launchedInstalled.orlen-player"));
        EXPECT_FALSE(rig.wizard.priorRecordReason().empty());
    }
    {
        // A build copy neither marks nor writes.
        const fs::path other = orlen::test::freshFolder("wizard-configure-build");
        // No flag is given here. The build folder in the path is enough to keep this copy from
        // leaving traces that belong to an installed one.
        Rig rig(other, {.program = "/home/u/src/orlen/build/bin/orlen-player"});
        rig.configure(&readings);
        EXPECT_FALSE(rig.store.has("QXPermissionWizard.launchedInstalled.orlen-player"));
        EXPECT_FALSE(fs::exists(other / ".orlen-player" / "permissions.json"));
    }
}

TEST(PermissionWizard, LintFindingsGoToStandardErrorAsOneBlock) {
    const fs::path home = orlen::test::freshFolder("wizard-lint");
    Rig rig(home, {});
    // A permission whose copy breaks the lint's rules.
    qx::QXPermission bad("accessibility", "", "", {}, "", "x-pane:accessibility", [] { return false; }, {}, {}, false,
                         std::nullopt, {}, std::nullopt, true, std::nullopt, {}, false, true);
    // Calls the wizard directly, because the rig's own configure would supply its regular
    // permissions in place of the bad one.
    rig.wizard.configure({"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}}, Rig::brand(), {bad},
                         false);
    // Taken once, after configuring, so that all the checks below look at the same text.
    const std::string text = rig.err.str();
    ASSERT_TRUE(text.starts_with("PermissionWizard copy findings:\n  [accessibility] ")) << text;
    EXPECT_TRUE(text.ends_with("\n"));
    // A blank line would split the block, so no two line breaks may follow each other.
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    // Findings never stop the configuration.
    EXPECT_EQ(rig.wizard.permissions().size(), 1u);
}

TEST(PermissionWizard, SkipMarksTitlesAndAllGranted) {
    const fs::path home = orlen::test::freshFolder("wizard-skips");
    Rig rig(home, {});
    std::map<std::string, bool> readings{{"accessibility", true}, {"input-monitoring", false}};
    // With no permissions there is nothing left to grant, so the answer is true. A caller cannot
    // take it as proof that something was measured.
    EXPECT_TRUE(rig.wizard.allGranted());  // nothing configured
    rig.configure(&readings);
    // True although input-monitoring reads false, because a missing optional permission does not
    // count against the whole.
    EXPECT_TRUE(rig.wizard.allGranted());  // both optional
    // Titles come back in the configured order, not in the order asked for, and the unknown id
    // "nope" is dropped without an error.
    EXPECT_EQ(rig.wizard.permissionTitles({"input-monitoring", "accessibility", "nope"}),
              (std::vector<std::string>{"Pointer control", "Remote buttons"}));
    // With no readings passed in, the configured ones decide. Accessibility is held, so only
    // input-monitoring is outstanding and gets the mark.
    rig.wizard.skipOutstanding({});
    EXPECT_EQ(rig.wizard.skippedIDs(), std::set<std::string>{"input-monitoring"});
    // Here the caller hands in a reading that says accessibility is missing. The explicit mark on
    // the next line names the same permission again, and the stored list must still hold each id
    // once, two in all.
    rig.wizard.skipOutstanding({{"accessibility", false}});
    rig.wizard.markSkipped("accessibility");
    const auto stored = rig.store.value("QXPermissionWizard.skipped.orlen-player");
    // Fatal on purpose, because the size check below dereferences stored.
    ASSERT_TRUE(stored && stored->is_array());
    EXPECT_EQ(stored->size(), 2u);
    // The record carries the marks.
    auto record = nlohmann::json::parse(*rig.state.recordBytes());
    int skipped = 0;
    // An entry without a skipped key counts as not skipped, so the sum is the number of entries
    // that really carry the mark.
    for (const auto& p : record["permissions"]) skipped += p.value("skipped", false) ? 1 : 0;
    EXPECT_EQ(skipped, 2);
}

TEST(PermissionWizard, TheFreshCopysAnswer) {
    const fs::path home = orlen::test::freshFolder("wizard-check-cli");
    Rig rig(home, {.arguments = {"--permission-check"}});
    // Before configuring, the status is 2 and the message goes to standard error. Standard output
    // stays empty, so a caller that reads the answer from there gets nothing to mistake for one.
    EXPECT_EQ(rig.wizard.runPermissionCheckCLI(), 2);
    EXPECT_EQ(rig.err.str(), "permission-check: NOT MEASURED (configure() has not run)\n");
    EXPECT_TRUE(rig.out.str().empty());
    std::map<std::string, bool> readings{{"accessibility", false}, {"input-monitoring", true}};
    rig.configure(&readings, false);
    // Status 0 means that the reading was made, not that everything is granted: accessibility is
    // false here. The caller has to read the JSON line for the single answers.
    EXPECT_EQ(rig.wizard.runPermissionCheckCLI(), 0);
    EXPECT_EQ(rig.out.str(), "{\"accessibility\":false,\"input-monitoring\":true}\n");
}

TEST(PermissionWizard, AskDecisionTable) {
    using Ask = QXPermissionWizard::AccessibilityAsk;
    // The three inputs are whether to stay silent, what a fresh copy answered, if anything, and
    // whether asking one is available.
    struct Case {
        bool silent;
        std::optional<bool> fresh;
        bool available;
        Ask expected;
    };
    // Silent wins over everything. When no fresh copy is available, the result is the prompt, even
    // though fresh is true in that row. When one is available, no answer yet means ask it, true
    // means a restart is what is needed, and false means the permission is really missing, so
    // prompt.
    for (const auto& c : std::vector<Case>{{true, false, true, Ask::nothing},
                                           {false, true, false, Ask::prompt},
                                           {false, std::nullopt, true, Ask::askFresh},
                                           {false, true, true, Ask::restart},
                                           {false, false, true, Ask::prompt}})
        EXPECT_EQ(QXPermissionWizard::askDecision(c.silent, c.fresh, c.available), c.expected);
}

}  // namespace
