// The permission tools' pure parts: the stale-grant and checklist self-tests
// against the real rules and against rules broken on purpose, and the lint
// tool's modes and statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "PermissionKitSelftest/QXChecklistSelftest.hpp"
#include "PermissionKit/QXLintTool.hpp"
#include "PermissionKit/QXLossNotice.hpp"
#include "PermissionKitSelftest/QXLossNoticeSelftest.hpp"
#include "PermissionKitSelftest/QXStaleSelftest.hpp"
#include "PermissionKit/QXSuccessor.hpp"
#include "PermissionKit/QXWindowshotPlan.hpp"
#include "Platform/Process.hpp"
#include "WizardRig.hpp"
#include "support/TestEnv.hpp"

namespace {

using qx::QXChecklistSelftest;
using qx::QXLintTool;
using qx::QXStaleSelftest;

// One self-test run with all it touches. Members are built in declaration order, so dir must stay
// above rig, which is built on it. The stream and the decision list start empty with each new
// StaleRun, so what they hold comes from that object's own runs.
struct StaleRun {
    std::filesystem::path dir = orlen::test::freshFolder("stale-selftest");
    wizardrig::Rig rig{dir, {.arguments = {"--permission-lint", "--selftest"}}};
    std::ostringstream out;
    std::vector<std::string> decisions;

    // Called without an argument, this runs the default Rules, which stand for the real ones. A
    // test that wants a broken rule passes its own set, which is copied in and then moved into the
    // self-test, so the caller's set stays usable.
    bool run(QXStaleSelftest::Rules rules = {}) {
        // The self-test gets the rig's state and identity together with this process's real pid
        // and a fixed clock, so its time cases do not depend on when the suite runs. The stream
        // and the decision callback point back into this StaleRun, which is fine because the
        // self-test is a local that ends before the call returns.
        QXStaleSelftest test({.state = rig.state,
                              .scratch = dir,
                              .pid = orlen::Process::id(),
                              .arguments = rig.identity.arguments,
                              .bundlePath = rig.identity.bundlePath,
                              .now = 1'700'000'000,
                              .out = out,
                              .decision = [this](const std::string& l) { decisions.push_back(l); }},
                             std::move(rules));
        // The verdict comes back as the bool and the wording stays in out. Tests check both, since
        // a right verdict with the wrong line would mislead whoever reads the tool's output.
        return test.run();
    }
};

TEST(StaleSelftest, RealRulesPassWithTheFixedLineAndLeaveNoScratchFile) {
    StaleRun r;
    EXPECT_TRUE(r.run());
    // The whole output is compared, not searched, so a stray extra line fails this test even when
    // the verdict is right.
    EXPECT_EQ(r.out.str(), std::string(QXStaleSelftest::okLine) + "\n");
    // Looks through the top level of the scratch folder only. The folder may hold the rig's own
    // files, so the check is for names containing qx-stale rather than for an empty folder.
    for (const auto& entry : std::filesystem::directory_iterator(r.dir))
        EXPECT_EQ(entry.path().filename().string().find("qx-stale"), std::string::npos) << entry.path();
    // The tool-run ask writes its decision line, and the real prompt none.
    ASSERT_FALSE(r.decisions.empty());
    // Reads the last decision only. The ASSERT before it is needed because back() on an empty
    // vector is undefined.
    EXPECT_NE(r.decisions.back().find("tool run: no dialog"), std::string::npos) << r.decisions.back();
}

// Mutation tests for the self-test itself. Each case swaps one rule for a wrong one and lists the
// exact labels that must then fail, in the order they are printed. A label missing from the output
// means the self-test is blind to that fault, and an extra one means its cases are not independent
// of each other.
TEST(StaleSelftest, BrokenRulesFailTheirOwnCases) {
    struct Case {
        const char* name;
        std::function<void(QXStaleSelftest::Rules&)> breakRule;
        std::vector<std::string> labels;
    };
    // Kept in one place because two of the cases below expect it. It has to match the self-test's
    // label letter for letter, as do the other labels in the table.
    const std::string backoff = "back-off 2, 5, 15, 30, then 60 minutes and no further: one try an hour, never a loop";
    // The first case keeps the real steps for n below 5 and gives the correct 3600 s at n = 5, but
    // 7200 s at n = 6, so only the cap label fails. The second returns 1e12 s for every n, which
    // also breaks the 2 and 5 minute cases and so lists three labels. Further down, settling on
    // held alone ignores what is outstanding, which trips both decoys.
    const std::vector<Case> cases = {
        {"back-off that never stops at an hour",
         [](auto& r) { r.backoffStep = [](std::int64_t n) { return n >= 5 ? 3600.0 * (n - 4) : qx::RestartSurvival::step(n); }; },
         {backoff}},
        {"a pause that never ends",
         [](auto& r) { r.backoffStep = [](std::int64_t) { return 1e12; }; },
         {"the pause expires after 2 minutes (decoy for the permanent lockout)",
          "a second failure in a row waits 5 minutes", backoff}},
        {"an apostrophe quoted otherwise",
         [](auto& r) {
             r.successorScript = [](int pid, const std::string& start, const std::string& exe, bool bg) {
                 auto s = qx::QXSuccessor::successorScript(pid, start, exe, bg);
                 // Each four-character '\'' in the real script becomes the two-character \'. The
                 // search resumes at + 2, just past the replacement, so the loop moves forward and
                 // does not match its own output.
                 for (auto at = s.find("'\\''"); at != std::string::npos; at = s.find("'\\''", at + 2))
                     s.replace(at, 4, "\\'");
                 return s;
             };
         },
         {"background successor waits for the old pid and opens with -g, quoted"}},
        {"a GApplication flag counted as a tool flag",
         [](auto& r) {
             // Counts any argument after the program name that starts with --, so
             // --gapplication-service becomes a tool flag. The loop starts at 1 because element 0
             // is the program.
             r.isToolRun = [](const std::vector<std::string>& a, std::string_view b) {
                 for (std::size_t i = 1; i < a.size(); ++i)
                     if (a[i].starts_with("--")) return true;
                 // With no such flag, the real rule decides from the path alone, given an empty
                 // argument list. The build-folder part therefore stays correct and the
                 // GApplication part is what breaks.
                 return qx::QXPermissionWizard::isToolRun({}, b);
             };
         },
         {"tool run: a -- flag or a build folder is a tool run; an installed or first-run copy opened bare is not; a "
          "GApplication flag does not make a tool run"}},
        {"settling whenever anything was held",
         [](auto& r) { r.shouldSettle = [](const auto& out, const auto& held) { return !held.empty(); }; },
         {"one never-held permission sends the whole set to ask-now (decoy)", "nothing outstanding never settles (decoy)"}},
        {"a recheck due on every tick",
         [](auto& r) { r.recheckDue = [](bool, std::optional<double>, double) { return true; }; },
         {"recheck: asked 10 s ago -> wait (decoy)", "recheck: asked 29.9 s ago -> still wait (decoy)",
          "recheck: the capability reads held here -> never asks, even unasked (decoy)"}},
        {"a recheck spaced by a minute",
         [](auto& r) {
             // Still respects capable and still asks when there was no earlier ask, so those cases
             // keep passing. At 10 s and 29.9 s it waits, as it should, but at 31 s the test 31 >=
             // 60 is false and it waits again, which is the one label expected.
             r.recheckDue = [](bool capable, std::optional<double> last, double now) {
                 return !capable && (!last || now - *last >= 60);
             };
         },
         {"recheck: asked 31 s ago -> ask again"}},
        {"a loss notice case that fails",
         [](auto& r) {
             // Runs the real loss notice cases first and then reports one false result through the
             // same callback. This shows that a failure from this group reaches the overall
             // verdict and the printed line.
             r.lossCases = [](const std::function<void(const std::string&, bool)>& check) {
                 qx::QXLossNoticeSelftest::selftest(check);
                 check("loss notice: broken on purpose", false);
             };
         },
         {"loss notice: broken on purpose"}},
    };
    for (const auto& c : cases) {
        // A new StaleRun for each case keeps the output of one broken rule out of the next
        // comparison.
        StaleRun r;
        // Starts from the default rules, so whatever breakRule does not assign keeps its real
        // behaviour.
        QXStaleSelftest::Rules rules;
        c.breakRule(rules);
        EXPECT_FALSE(r.run(rules)) << c.name;
        std::string expected = QXStaleSelftest::failedPrefix;
        // Builds the line the self-test should print: the prefix, then the labels with "; "
        // between them and none before the first. Three labels give two separators.
        for (std::size_t i = 0; i < c.labels.size(); ++i) expected += (i ? "; " : "") + c.labels[i];
        EXPECT_EQ(r.out.str(), expected + "\n") << c.name;
    }
}

// Text as a font of `size` would wrap it: about half an em a character, one
// line per row of text and per line break.
double fakeHeight(const std::string& text, double size, double width) {
    // Stands in for real font measuring so that the checklist tests need no display or installed
    // font. 100 characters at size 12 in a width of 200 give 100 * 12 * 0.5 / 200 = 3 lines, and 3
    // * 12 * 1.25 = 45 as the height.
    double lines = 0;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        auto length = (end == std::string::npos ? text.size() : end) - start;
        // The floor of 1.0 gives an empty row the height of one line, so empty text still measures
        // size * 1.25. Rounding up counts a partly filled last line as a full one.
        lines += std::max(1.0, std::ceil(static_cast<double>(length) * size * 0.5 / width));
        // The exit comes after the row is counted, so text without a line break is still measured,
        // and text that ends in a break gets one more empty row.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines * size * 1.25;
}

TEST(ChecklistSelftest, RealRulesPass) {
    // The default fit goes with the default rules. Both have to be right for a pass, as the broken
    // cases below show by changing one or the other.
    qx::QXChecklistFit fit;
    std::ostringstream out;
    EXPECT_TRUE(QXChecklistSelftest(fakeHeight, fit).run(out));
    EXPECT_EQ(out.str(), std::string(QXChecklistSelftest::okLine) + "\n");
}

// The same mutation scheme as for the stale self-test, for the checklist's layout and wording
// rules. Here the expected labels are one ready-joined string, so their order is part of what is
// checked.
TEST(ChecklistSelftest, BrokenRulesNameThemselvesInGroupOrder) {
    struct Case {
        const char* name;
        // Takes the fit as well as the rules, because the case about rows that do not grow changes
        // a setting in the fit and leaves every rule alone.
        std::function<void(QXChecklistSelftest::Rules&, qx::QXChecklistFit&)> breakRule;
        std::string labels;
    };
    const std::vector<Case> cases = {
        {"moves without an overlap",
         [](auto& r, auto&) {
             // Passes the real placement a wizard frame moved to the corner of s, keeping the size
             // of w. Frames that were really apart then look as if they overlap, and the wizard is
             // moved when it should stay.
             r.stepAside = [](const qx::QXScreenFrame& w, const qx::QXScreenFrame& s, const qx::QXScreenFrame& v) {
                 // Steps aside as if the two always overlapped: the new
                 // frame depends on the wizard's size alone.
                 return qx::QXStepAside::place({s.x, s.y, w.width, w.height}, s, v);
             };
         },
         "no-overlap decoy moved"},
        {"every placement lost",
         [](auto& r, auto&) { r.stepAside = [](const auto&, const auto&, const auto&) { return std::nullopt; }; },
         "left placement; right placement"},
        {"a case-blind style word",
         [](auto& r, auto&) {
             // Accepts the capitalised spelling too and gives nothing for any word but these two.
             // However many words go wrong, the group reports its label once.
             r.style = [](std::string_view raw) {
                 return raw == "checklist" || raw == "Checklist" ? std::optional(qx::QXWizardStyle::checklist)
                                                                 : std::nullopt;
             };
         },
         "style words"},
        {"a height that ignores the subtitle",
         [](auto& r, auto&) {
             // Forwards everything to the real rule except the subtitle, which it replaces with
             // nullopt. The height then comes out as if the summary had no subtitle.
             r.checklistHeight = [](int rows, const auto&, const auto& benefits, const auto& fit, const auto& m) {
                 return qx::QXChecklistRules::checklistHeight(rows, std::nullopt, benefits, fit, m);
             };
         },
         "summary height (0pt)"},
        {"rows that do not grow",
         [](auto&, auto& fit) { fit.growRows = false; },
         "row purpose height"},
        {"an optional-only line that begins with needs, and a word renamed in lower case",
         [](auto& r, auto&) {
             // Two rules are broken in this one case. This one changes the line only when nothing
             // is required; with req above 0 the real wording is kept.
             r.askLine = [](int req, int opt) { return req == 0 ? "needs nothing, one optional" : qx::QXChecklistRules::askLine(req, opt); };
             // Replaces the first match of each spelling, capitalised and lower case, with the
             // name. The 13 is the length of the word being replaced, and the pane argument in the
             // middle is ignored.
             r.paneWord = [](const std::string& text, std::string_view, std::string_view name) {
                 std::string out = text;
                 for (const char* word : {"Accessibility", "accessibility"})
                     if (auto at = out.find(word); at != std::string::npos) out.replace(at, 13, name);
                 return out;
             };
         },
         "list name; ask wording"},
    };
    for (const auto& c : cases) {
        // Fit and rules are made anew for each case. Sharing the fit would carry growRows = false
        // into the cases after it and add a label they do not expect.
        qx::QXChecklistFit fit;
        QXChecklistSelftest::Rules rules;
        c.breakRule(rules, fit);
        std::ostringstream out;
        EXPECT_FALSE(QXChecklistSelftest(fakeHeight, fit, rules).run(out)) << c.name;
        EXPECT_EQ(out.str(), std::string(QXChecklistSelftest::failedPrefix) + c.labels + "\n") << c.name;
    }
}

// Fakes what the lint tool asks of the program. A test sets the plain fields and then calls run,
// and the services read those fields only when the tool calls them.
struct LintRun {
    std::size_t count = 2;
    std::vector<qx::QXPermissionLintFinding> findings;
    bool collision = false;
    // One entry for each self-test to offer, holding the result it will return. Left empty, the
    // tool gets no self-tests at all.
    std::vector<bool> results;
    std::vector<int> ran;
    std::ostringstream out, err;

    // Returns the tool's exit status. The lambdas capture this, so they must not outlive the
    // LintRun; the Services object is a local here.
    int run(const std::vector<std::string>& arguments) {
        QXLintTool::Services s{.permissionCount = [this] { return count; },
                               .findings = [this] { return findings; },
                               .collision = [this] { return collision; },
                               .recordPath = [] { return std::filesystem::path("/home/u/.orlen-player/permissions.json"); },
                               .selftests = {},
                               .out = out,
                               .err = err};
        for (std::size_t i = 0; i < results.size(); ++i)
            s.selftests.push_back([this, i] {
                // Noted before the result is returned, so a failing self-test is recorded as well.
                // The list shows both which self-tests ran and in what order.
                ran.push_back(static_cast<int>(i));
                out << "test " << i << "\n";
                // Indexing a vector<bool> gives a proxy object, not a bool. The cast makes the
                // lambda return a real bool.
                return static_cast<bool>(results[i]);
            });
        return QXLintTool::run(arguments, s);
    }
};

TEST(LintTool, LintStatusesAndLines) {
    // Ends in a newline, so the case with both a collision and a finding can simply append the
    // finding's line to it.
    const std::string collision =
        "state-file-collision: /home/u/.orlen-player/permissions.json is written by something other than this "
        "wizard, so the two erase each other's record every launch. Fix: set QXPermissionState.fileName = "
        "\"permissions-wizard.json\" before configure().\n";
    struct Case {
        const char* name;
        std::size_t count;
        std::vector<qx::QXPermissionLintFinding> findings;
        bool collision;
        int status;
        std::string out, err;
    };
    // Status 0 means clean, 1 means something was found and 2 means nothing could be measured. A
    // count of 0 wins over the rest: that case also has a finding and a collision, yet standard
    // output stays empty. When both are reported, the collision line comes before the findings.
    const std::vector<Case> cases = {
        {"clean", 2, {}, false, 0, "permission-lint: 2 permission(s) meet the bar\n", ""},
        {"nothing configured", 0, {{"a", "r", "d"}}, true, 2, "", std::string(QXLintTool::notMeasuredLine) + "\n"},
        {"two findings", 2, {{"a", "bullets", "two"}, {"b", "boundary", "none"}}, false, 1,
         "[a] bullets: two\n[b] boundary: none\n", ""},
        {"a collision alone", 2, {}, true, 1, collision, ""},
        {"a collision and a finding", 1, {{"a", "r", "d"}}, true, 1, collision + "[a] r: d\n", ""},
    };
    for (const auto& c : cases) {
        LintRun r;
        r.count = c.count;
        r.findings = c.findings;
        r.collision = c.collision;
        EXPECT_EQ(r.run({"/opt/x/bin/orlen-player", "--permission-lint"}), c.status) << c.name;
        EXPECT_EQ(r.out.str(), c.out) << c.name;
        EXPECT_EQ(r.err.str(), c.err) << c.name;
    }
}

TEST(LintTool, SelftestsRunInOrderAllOfThemAndBeatTheDemoFlags) {
    LintRun passing;
    passing.results = {true, true, true, true, true, true};
    // Set on purpose: had the lint run, this collision would have made the status 1 and printed
    // its line. Status 0 therefore proves that the self-tests replaced the lint.
    passing.collision = true;
    EXPECT_EQ(passing.run({"p", "--permission-lint", "--drag-demo", "--selftest"}), 0);
    EXPECT_EQ(passing.ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(passing.out.str().find("state-file"), std::string::npos) << "no lint in a self-test run";

    LintRun failing;
    // The failure is the second of six, so stopping early would leave ran at two entries. The demo
    // flag also stands after --selftest this time, to show that the order of the flags does not
    // matter.
    failing.results = {true, false, true, true, true, true};
    EXPECT_EQ(failing.run({"p", "--permission-lint", "--selftest", "--checklist-demo"}), 1);
    EXPECT_EQ(failing.ran.size(), 6u) << "every self-test runs after a failure";

    for (const char* demo : {"--drag-demo", "--checklist-demo"}) {
        LintRun r;
        // Offers one self-test that would pass, so the empty ran below shows that the tool chose
        // not to run it.
        r.results = {true};
        EXPECT_EQ(r.run({"p", "--permission-lint", demo, "accessibility"}), 2) << demo;
        EXPECT_EQ(r.out.str(), "") << demo;
        EXPECT_EQ(r.err.str(), std::string("permission-lint: NOT MEASURED (") + demo + " is not part of this build)\n");
        EXPECT_TRUE(r.ran.empty()) << demo;
    }
}

}  // namespace

namespace {

using qx::QXWindowshotPlan;

std::vector<std::string> names(const std::vector<qx::QXWindowShot>& shots) {
    std::vector<std::string> out;
    for (const auto& s : shots) out.push_back(s.name);
    return out;
}

// A configured wizard whose permission list feeds the shot plans. home must stay above rig, which
// is built from it, and the constructor configures at once because the wizard has no permissions
// before that.
struct CatalogueRig {
    std::filesystem::path home = orlen::test::freshFolder("windowshot-plan");
    wizardrig::Rig rig{home, {}};
    CatalogueRig() { rig.configure(nullptr, false); }
    // Returns a reference into the rig's wizard, so it must not be kept beyond the CatalogueRig.
    const std::vector<qx::QXPermission>& permissions() const { return rig.wizard.permissions(); }
};

TEST(WindowshotPlan, TheStepperAndChecklistShotLists) {
    CatalogueRig c;
    // The empty predicate means that no permission has a legacy shot. Two permissions then give a
    // summary, three shots each and a done shot: 1 + 2 * 3 + 1 = 8.
    const auto stepper = QXWindowshotPlan::stepperShots(c.permissions(), {});
    EXPECT_EQ(names(stepper), (std::vector<std::string>{"summary", "accessibility", "accessibility-waiting",
                                                        "accessibility-granted", "input-monitoring",
                                                        "input-monitoring-waiting", "input-monitoring-granted",
                                                        "done"}));
    // Each shot is taken twice, and the card frames are added once: 8 * 2 + 6 = 22. The checklist
    // below has four shots and gives 4 * 2 + 6 = 14.
    EXPECT_EQ(stepper.size() * 2 + QXWindowshotPlan::cardFrames, 22u);
    EXPECT_TRUE(stepper[2].asked);
    EXPECT_EQ(stepper[3].granted, (std::set<std::string>{"accessibility"}));
    EXPECT_EQ(stepper.back().step, 2);
    // With a legacy permission, one more shot follows its granted shot. For accessibility that is
    // index 4, which pushes the input monitoring shots back by one.
    const auto withLegacy = QXWindowshotPlan::stepperShots(c.permissions(), [](const auto& p) { return p.id() == "accessibility"; });
    EXPECT_EQ(withLegacy[4].name, "accessibility-legacy-cleared");
    EXPECT_TRUE(withLegacy[4].legacy);

    const auto checklist = QXWindowshotPlan::checklistShots(c.permissions(), {}, {});
    EXPECT_EQ(names(checklist.shots), (std::vector<std::string>{"checklist-first", "checklist-in-settings",
                                                                "checklist-next", "checklist-done"}));
    EXPECT_EQ(checklist.shots.size() * 2 + QXWindowshotPlan::cardFrames, 14u);
    // The settings shot shows the list partway: the first permission is already granted and the
    // second is the one open in settings. The done shot holds both.
    EXPECT_EQ(checklist.shots[1].granted, (std::set<std::string>{"accessibility"}));
    EXPECT_EQ(checklist.inSettings.at("checklist-in-settings"), "input-monitoring");
    EXPECT_EQ(checklist.shots[3].granted, (std::set<std::string>{"accessibility", "input-monitoring"}));

    const std::vector<qx::QXPermission> one{c.permissions()[0]};
    // One permission leaves no next shot, so that name drops out. The extra step "clean" adds the
    // step-out shot, and the predicate that answers true adds an own shot for accessibility at the
    // end.
    const auto single = QXWindowshotPlan::checklistShots(one, {"clean"}, [](const auto&) { return true; });
    EXPECT_EQ(names(single.shots), (std::vector<std::string>{"checklist-first", "checklist-in-settings",
                                                             "checklist-done", "checklist-step-out",
                                                             "checklist-own-accessibility"}));
    EXPECT_EQ(single.inSettings.at("checklist-in-settings"), "accessibility");
    EXPECT_EQ(single.inSettings.at("checklist-step-out"), "clean");
    EXPECT_TRUE(single.shots[2].granted.count("clean")) << "done holds every step too";
    EXPECT_TRUE(single.shots.back().asked);
}

TEST(WindowshotPlan, HeightsStatusesAndSummary) {
    struct Case {
        // Optional so that a setting that is absent and one that is empty are separate inputs.
        // Both end up at the fallback of 700.
        std::optional<std::string> raw;
        std::optional<double> height;
    };
    // Text that is not wholly a number, such as "12px", falls back to 700. Text that does parse
    // but is not finite, or lies outside 100 to 10000, gives nullopt instead of the fallback. Both
    // limits are themselves accepted.
    const std::vector<Case> heights = {
        {std::nullopt, 700}, {"500", 500}, {"559.6", 559.6}, {"abc", 700}, {"", 700}, {"12px", 700},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt}, {"1e30", std::nullopt},
        {"99.9", std::nullopt}, {"10000", 10000}, {"10000.5", std::nullopt}, {"100", 100},
    };
    for (const auto& h : heights)
        EXPECT_EQ(QXWindowshotPlan::height(h.raw, 700), h.height) << h.raw.value_or("(unset)");

    // The shortfall is measured from 560, so 500 is 60 short. At 559.6 the missing 0.4 is
    // tolerated, while at 559.4 the missing 0.6 is reported, rounded to 1.
    EXPECT_EQ(QXWindowshotPlan::clipped(500), "CLIPPED by 60pt (window below the 560pt minimum)");
    EXPECT_EQ(QXWindowshotPlan::clipped(559.6), std::nullopt) << "within the tolerance";
    EXPECT_EQ(QXWindowshotPlan::clipped(559.4), "CLIPPED by 1pt (window below the 560pt minimum)");
    EXPECT_EQ(QXWindowshotPlan::overflow(0.5), "fits");
    // Half a point still counts as fitting, and 12.5 is rounded up to 13.
    EXPECT_EQ(QXWindowshotPlan::overflow(12.5), "OVERFLOWS by 13pt");
    // Given as b, a and printed as a, b, so the text does not depend on the order in which the
    // rows were found.
    EXPECT_EQ(QXWindowshotPlan::rowsCut({"b", "a"}), "ROW TEXT CUT OFF (a, b)");
    EXPECT_EQ(QXWindowshotPlan::startStatus(true), "fits (plain stack chosen)");

    EXPECT_EQ(QXWindowshotPlan::summary(14, 14, 700, {}),
              (std::vector<std::string>{"windowshot: 14 frames at 660x700 (+6 drag-panel frames)"}));
    // With no frames taken, the line says NOT MEASURED and leaves out the size. The fold warning
    // is still added as a second line, with the shot names in the order given.
    EXPECT_EQ(QXWindowshotPlan::summary(0, 14, 559.6, {"checklist-first-dark", "checklist-first-light"}),
              (std::vector<std::string>{"windowshot: NOT MEASURED, 0 of 14 frames",
                                        "windowshot: content runs past the fold on checklist-first-dark, "
                                        "checklist-first-light"}));
}

}  // namespace
