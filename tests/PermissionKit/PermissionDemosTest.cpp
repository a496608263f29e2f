// The permission lint's demos without a window: the checklist demo's
// timetable, its demo copies and lines, its marker file in the runtime folder
// (private, never read through a link or from another owner), the drag
// demo's arguments, gate, verdict and lines, and the lint tool handing each
// demo flag to its demo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PermissionKitDemo/QXChecklistDemo.hpp"
#include "PermissionKitDemo/QXDragDemo.hpp"
#include "PermissionKit/QXLintTool.hpp"
#include "Platform/FileStatus.hpp"
#include "WizardRig.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;
using qx::QXChecklistDemo;
using qx::QXChecklistDemoMarker;
using qx::QXDragDemo;

TEST(ChecklistDemo, TwoPermissionsActAtTwoAndNineMarkAtSixAndThirteenEndAtSeventeen) {
    using Kind = QXChecklistDemo::Kind;
    EXPECT_EQ(QXChecklistDemo::plan(2), (std::vector<QXChecklistDemo::Step>{{2, Kind::act, 0},
                                                                           {6, Kind::mark, 0},
                                                                           {9, Kind::act, 1},
                                                                           {13, Kind::mark, 1},
                                                                           {17, Kind::exit, 2}}));
    EXPECT_EQ(QXChecklistDemo::plan(0), (std::vector<QXChecklistDemo::Step>{{3, Kind::exit, 0}}));
}

TEST(ChecklistDemo, DemoCopiesReadTheMarkerAndAskNothing) {
    const auto home = orlen::test::freshFolder("checklist-demo-copies");
    wizardrig::Rig rig{home, {}};
    rig.configure(nullptr, false);
    std::string marker;
    const auto copies = QXChecklistDemo::demoCopies(rig.wizard.permissions(), [&] { return marker; });
    ASSERT_EQ(copies.size(), rig.wizard.permissions().size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const auto& real = rig.wizard.permissions()[i];
        EXPECT_EQ(copies[i].id(), real.id());
        EXPECT_EQ(copies[i].benefit(), real.benefit());
        EXPECT_EQ(copies[i].settingsURL(), real.settingsURL());
        EXPECT_FALSE(copies[i].request()) << "a demo copy raises no prompt";
        EXPECT_FALSE(copies[i].checkboxProbe());
        EXPECT_FALSE(copies[i].requiresManualDrag());
        EXPECT_FALSE(copies[i].restartsOnStaleGrant());
    }
    const std::string first = copies[0].id(), second = copies[1].id();
    EXPECT_FALSE(copies[0].probe()());
    marker = first;
    EXPECT_TRUE(copies[0].probe()());
    EXPECT_FALSE(copies[1].probe()());
    marker = first + "\n" + second;
    EXPECT_TRUE(copies[1].probe()());
    // Whole lines only: an id inside another does not count.
    marker = first + "-old\nx" + second;
    EXPECT_FALSE(copies[0].probe()());
    EXPECT_FALSE(copies[1].probe()());
}

TEST(ChecklistDemo, Lines) {
    EXPECT_EQ(QXChecklistDemo::startLine({"accessibility", "input-monitoring"}, "KVM"),
              R"({"demo":"checklist","ids":"[\"accessibility\", \"input-monitoring\"]","hw_model":"KVM"})");
    EXPECT_EQ(QXChecklistDemo::refusal(QXChecklistDemo::notTestMachine, "ThinkPad \"X\""),
              R"({"refused":"--checklist-demo runs only on a test computer","hw_model":"ThinkPad \"X\""})");
    EXPECT_EQ(QXChecklistDemo::refusal(QXChecklistDemo::wrongStyle),
              R"({"refused":"set QX_PERMISSION_WIZARD_STYLE=checklist"})");
    EXPECT_EQ(QXChecklistDemo::stepLine(2.0041), R"({"t":2.00})");
    EXPECT_EQ(QXChecklistDemo::stepLine(13.456), R"({"t":13.46})");
}

TEST(ChecklistDemo, TheMarkerIsPrivateInTheRuntimeFolderAndTrustsOnlyItsOwnFile) {
    const auto runtime = orlen::test::freshFolder("checklist-demo-runtime");
    EXPECT_FALSE(QXChecklistDemoMarker::inRuntimeFolder({}));
    EXPECT_FALSE(QXChecklistDemoMarker::inRuntimeFolder({{"XDG_RUNTIME_DIR", "relative/run"}}));
    EXPECT_FALSE(QXChecklistDemoMarker::inRuntimeFolder({{"XDG_RUNTIME_DIR", (runtime / "missing").string()}}));
    const auto marker = QXChecklistDemoMarker::inRuntimeFolder({{"XDG_RUNTIME_DIR", runtime.string()}});
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->file(), runtime / "qx-checklist-demo-granted");

    EXPECT_EQ(marker->read(), "") << "no file reads as nothing granted";
    ASSERT_EQ(marker->write({"accessibility", "input-monitoring"}), std::nullopt);
    EXPECT_EQ(marker->read(), "accessibility\ninput-monitoring");
    const auto status = orlen::FileStatus::ofEntry(marker->file());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->mode, 0600u);
    marker->remove();
    EXPECT_FALSE(fs::exists(marker->file()));

    // A link planted where the marker goes is never read through.
    const auto planted = runtime / "planted";
    std::ofstream(planted) << "accessibility";
    fs::create_symlink(planted, marker->file());
    EXPECT_EQ(marker->read(), "");
    // Writing replaces the link itself, leaving its target alone.
    ASSERT_EQ(marker->write({"input-monitoring"}), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(marker->file()));
    std::stringstream target;
    target << std::ifstream(planted).rdbuf();
    EXPECT_EQ(target.str(), "accessibility");
    marker->remove();

    // A file of another owner decides nothing (only root can hand one over).
    if (::geteuid() == 0) {
        std::ofstream(marker->file()) << "accessibility";
        ASSERT_EQ(::chown(marker->file().c_str(), 4242, 4242), 0);
        EXPECT_EQ(marker->read(), "");
        marker->remove();
        const auto foreign = orlen::test::freshFolder("checklist-demo-foreign");
        ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(QXChecklistDemoMarker::inRuntimeFolder({{"XDG_RUNTIME_DIR", foreign.string()}}))
            << "a runtime folder of another user is not this user's";
    }
}

TEST(DragDemo, ArgumentsGateAndVerdict) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(qx::QXLintTool::dragDemoPane({"p", "--permission-lint", "--drag-demo"}), "accessibility");
    EXPECT_EQ(qx::QXLintTool::dragDemoPane({"p", "--drag-demo", "camera", "--drag-demo", "x"}), "camera");
    struct Length {
        Args args;
        int ticks;
    };
    const std::vector<Length> lengths = {
        {{"p"}, 30},
        {{"p", "--seconds"}, 30},
        {{"p", "--seconds", "abc"}, 30},
        {{"p", "--seconds", "5"}, 5},
        {{"p", "--seconds", "+7"}, 7},
        {{"p", "--seconds", "-3"}, -3},
        {{"p", "--seconds", "5x"}, 30},
        {{"p", "--seconds", ""}, 30},
        {{"p", "--seconds", "99999999999"}, 30},
        {{"p", "--seconds", "4", "--seconds", "9"}, 4},
    };
    for (const auto& l : lengths) EXPECT_EQ(QXDragDemo::runLength(l.args), l.ticks) << l.args.back();
    EXPECT_EQ(QXDragDemo::outFolder({"p", "--out", "/tmp/x"}), "/tmp/x");
    EXPECT_EQ(QXDragDemo::outFolder({"p", "--out"}), std::nullopt);

    struct Gate {
        const char* value;
        std::optional<double> idle;
        bool allowed;
    };
    const std::vector<Gate> gates = {
        {"1", 120, true}, {"1", 5000, true}, {"1", 119.9, false}, {"1", std::nullopt, false},
        {"true", 5000, false}, {"", 5000, false}, {nullptr, 5000, false}, {" 1", 5000, false},
    };
    for (const auto& g : gates) {
        orlen::EnvMap env;
        if (g.value) env[QXDragDemo::switchVariable] = g.value;
        EXPECT_EQ(QXDragDemo::allowed(env, g.idle), g.allowed) << (g.value ? g.value : "(unset)");
    }

    struct Verdict {
        bool heldAtStart;
        int panelTicks;
        const char* text;
        int status;
    };
    const std::vector<Verdict> verdicts = {
        {true, 3, "placement PASS (grant already held, so no grant measured)", 0},
        {true, 0, "placement FAIL", 3},
        {false, 30, "no grant in the run", 3},
    };
    for (const auto& v : verdicts) {
        QXDragDemo::Tally tally;
        tally.panelTicks = v.panelTicks;
        const auto got = QXDragDemo::verdict(v.heldAtStart, tally);
        EXPECT_EQ(got.text, v.text);
        EXPECT_EQ(got.status, v.status);
    }
}

TEST(DragDemo, Lines) {
    EXPECT_EQ(QXDragDemo::refusal(42.9), R"({"refused":"needs QX_DRAG_DEMO=1 and 120 s with nobody at this computer","idle_s":42})");
    EXPECT_EQ(QXDragDemo::refusal(std::nullopt),
              R"({"refused":"needs QX_DRAG_DEMO=1 and 120 s with nobody at this computer","idle_s":null})");
    EXPECT_EQ(QXDragDemo::unknownPane("camera"),
              R"({"error":"unknown pane camera; use accessibility, screenRecording, inputMonitoring or fullDiskAccess"})");
    EXPECT_EQ(QXDragDemo::startLine("accessibility", "Accessibility", "Debian", "/opt/x", false),
              R"({"pane":"accessibility","title":"Accessibility","os":"Debian","bundle":"/opt/x","granted_at_start":false})");
    QXDragDemo::Tick seen{.t = 3, .panel = qx::QXRowFrame{10.9, 20.2, 460.7, 132}, .front = "orlen-player",
                          .authDialog = true, .granted = false};
    EXPECT_EQ(QXDragDemo::tickLine(seen),
              R"({"t":3,"panel":[10,20,460,132],"settings":null,"docked_under":null,"placement":"in-window","front":"orlen-player","auth_dialog":true,"granted":false})");
    QXDragDemo::Tick none{.t = 1, .panel = std::nullopt, .front = "", .authDialog = false, .granted = true};
    EXPECT_EQ(QXDragDemo::tickLine(none),
              R"({"t":1,"panel":null,"settings":null,"docked_under":null,"placement":"none","front":"?","auth_dialog":null,"granted":true})");
    QXDragDemo::Tally tally;
    tally.add(seen);
    tally.add(none);
    EXPECT_EQ(tally.panelTicks, 1);
    EXPECT_EQ(QXDragDemo::doneLine(tally, true, "placement FAIL"),
              R"({"done":true,"auth_dialog_seen":true,"granted":true,"panel_ticks":1,"off_ticks":0,"verdict":"placement FAIL"})");
}

TEST(LintTool, EachDemoFlagRunsItsDemo) {
    std::ostringstream out, err;
    std::vector<std::string> ran;
    qx::QXLintTool::Services s{.permissionCount = [] { return std::size_t(2); },
                               .findings = [] { return std::vector<qx::QXPermissionLintFinding>{}; },
                               .collision = [] { return false; },
                               .recordPath = [] { return fs::path("/x"); },
                               .selftests = {[&] {
                                   ran.push_back("selftest");
                                   return true;
                               }},
                               .checklistDemo =
                                   [&] {
                                       ran.push_back("checklist");
                                       return 0;
                                   },
                               .dragDemo =
                                   [&](const std::string& pane) {
                                       ran.push_back("drag " + pane);
                                       return 9;
                                   },
                               .out = out,
                               .err = err};
    using qx::QXLintTool;
    EXPECT_EQ(QXLintTool::run({"p", "--permission-lint", "--drag-demo"}, s), 9);
    EXPECT_EQ(QXLintTool::run({"p", "--permission-lint", "--drag-demo", "screenRecording"}, s), 9);
    EXPECT_EQ(QXLintTool::run({"p", "--permission-lint", "--drag-demo", "x", "--checklist-demo"}, s), 0)
        << "the checklist demo wins";
    EXPECT_EQ(QXLintTool::run({"p", "--permission-lint", "--checklist-demo", "--selftest"}, s), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"drag accessibility", "drag screenRecording", "checklist", "selftest"}));
    EXPECT_EQ(out.str(), "");
}

}  // namespace
