/*
 * Puts fixed inputs through the rules that decide when the wizard opens, restarts the app, pauses
 * after a failed restart or shows a prompt. run() empties the failure list, goes through the case
 * groups and prints one verdict line from what they left there. Some rules are reached through the
 * function values in rules_, others are called directly on their classes. The groups build their
 * own hosts, stores and files, and what they share is the services in s_ and the failure list.
 */
#include "PermissionKitSelftest/QXStaleSelftest.hpp"

#include <ostream>
#include <regex>
#include <system_error>

#include "PermissionKitSelftest/QXLossNoticeSelftest.hpp"
#include "PermissionKit/QXDragCompanionRules.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionRequest.hpp"
#include "PermissionKit/QXPermissionScreenRules.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXSuccessor.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "PermissionKit/QXWizardRules.hpp"
#include "PermissionKit/StaleRecheck.hpp"
#include "PermissionKit/StaleRestarts.hpp"
#include "PermissionKit/QXLossNotice.hpp"

namespace qx {

namespace {

using Verdict = QXPermissionWizard::StaleVerdict;
using Ask = QXPermissionWizard::AccessibilityAsk;

// A fixed time in seconds; cases add offsets to it, so their results don't depend on the real
// clock.
constexpr double base = 1'000'000;

std::string joined(const std::vector<std::string>& labels) {
    std::string out;
    for (const auto& l : labels) out += (out.empty() ? "" : "; ") + l;
    return out;
}

// The error_code form doesn't throw, and a file that was never written is no error, so callers may
// remove both restart files without knowing which exist.
void removeQuietly(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

// The shared ask's host: one pane no permission names, the fresh-copy check
// not installed, the tool-run answer set by the case.
class AskHost final : public QXRequestHost {
public:
    explicit AskHost(std::function<void(const std::string&)> decision) : decision_(std::move(decision)) {}
    bool toolRun = false;
    bool isToolRun() const override { return toolRun; }
    void emitDecision(const std::string& line) override {
        // The decision callback may be empty, and calling an empty std::function throws, hence the
        // test.
        if (decision_) decision_(line);
    }
    bool freshCheckInstalled() const override { return false; }
    std::optional<std::string> permissionID(std::string_view) const override { return std::nullopt; }
    // Answers within the same call and with no value, which stands for "could not tell", so
    // nothing is left pending when a case reads its prompt count.
    void askFresh(std::string_view, std::function<void(std::optional<bool>)> done) override { done(std::nullopt); }
    bool restartForUnseen(std::string_view) override { return false; }
    void openPane(std::string_view) override {}

private:
    std::function<void(const std::string&)> decision_;
};

}  // namespace

// The defaults are the production functions themselves, so a plain Rules tests the real behaviour.
// The loss notice's whole self-test is one more entry, called by recheckCases.
QXStaleSelftest::Rules::Rules()
    : successorScript(&QXSuccessor::successorScript),
      shouldSettle(&QXWizardRules::shouldSettleBeforePresenting),
      shouldRelaunchForPane(&QXSystemSettingsRefresh::shouldRelaunchForPane),
      recheckDue(&StaleRecheck::due),
      lossCases(&QXLossNoticeSelftest::selftest) {}

bool QXStaleSelftest::run() {
    // Without this, a second run on the same object would report the failures of the first.
    failures_.clear();
    launchCases();
    verdictCases();
    survivalCases();
    recordCases();
    scriptCases();
    recheckCases();
    screenCases();
    askCases();
    toolRunCases();
    if (failures_.empty())
        s_.out << okLine << "\n";
    else
        s_.out << failedPrefix << joined(failures_) << "\n";
    s_.out.flush();
    return failures_.empty();
}

// Which launches may open the wizard: an installed copy the session or the
// service manager started, never a build tree's, never one a shell started,
// unless the switch says any launch does.
void QXStaleSelftest::launchCases() {
    // The installed path lies under this prefix and the build path does not. The later cases
    // change the path or the parent against the first one, so a refusal can be put down to that
    // change.
    const std::filesystem::path prefix = "/opt";
    const std::string installed = "/opt/x";
    const std::string buildTree = "/src/.build/out/Products/Debug";
    const QXPermissionWizard::Parent session{1, "systemd", 0};
    const QXPermissionWizard::Parent shell{4242, "bash", 1000};
    const orlen::EnvMap none;
    const orlen::EnvMap any{{QXPermissionWizard::anyLaunchVariable, "1"}};
    check(QXPermissionWizard::launchedAsApp(installed, session, none, prefix, 1000),
          "an app started by LaunchServices opens the wizard (control)");
    check(!QXPermissionWizard::launchedAsApp(buildTree, session, none, prefix, 1000),
          "a raw build product never opens it: the system answers for its parent (decoy)");
    check(!QXPermissionWizard::launchedAsApp(installed, shell, none, prefix, 1000),
          "an app binary run from a shell never opens it (decoy)");
    // Path and parent would each be refused alone, so this shows that the switch overrides both at
    // once.
    check(QXPermissionWizard::launchedAsApp(buildTree, shell, any, prefix, 1000),
          "QX_WIZARD_ANY_LAUNCH=1 opens it from a shell on purpose (control)");
}

// The stale verdict and the restart gate.
void QXStaleSelftest::verdictCases() {
    const int limit = StaleRestarts::usualLimit;
    // The recent count defaults to 0, so a case that leaves it out has its full allowance. Passing
    // the limit itself must already give present: a restart needs a count below the limit.
    auto verdict = [&](std::vector<std::string> out, QXFreshCopy::Readings fresh, int recent = 0) {
        return QXPermissionWizard::staleVerdict(out, fresh, recent, limit);
    };
    check(verdict({"a", "b"}, {{"a", true}, {"b", true}}) == Verdict::restart,
          "fresh process holds every outstanding permission -> restart (control)");
    check(verdict({"a"}, {{"a", false}}) == Verdict::present, "fresh process ALSO reads it off -> ask (decoy)");
    // One restart serves the whole set, so it is worth making only if it would bring back every
    // outstanding permission; b reading false is enough to ask instead.
    check(verdict({"a", "b"}, {{"a", true}, {"b", false}}) == Verdict::present,
          "one outstanding permission the fresh process lacks -> ask for the set (decoy)");
    // Two more decoys: the restarts of the window used up, and no answer at all.
    check(verdict({"a"}, {{"a", true}}, limit) == Verdict::present,
          "restarts used up -> ask, never a loop (decoy)");
    // Called directly because the helper above takes readings, not an optional. Here no answer at
    // all is tested, which must not pass for a reading that holds everything.
    check(QXPermissionWizard::staleVerdict({"a"}, std::nullopt, 0, limit) == Verdict::present,
          "no fresh answer -> ask (decoy)");

    // The arguments are the outstanding ids, the ids that opt out of restarts, and the ids paused
    // after a failed one. An outstanding id found in either of the last two blocks the whole set.
    check(QXPermissionWizard::restartEligible({"a", "b"}, {}, {}),
          "restart allowed when every outstanding permission allows it (control)");
    check(!QXPermissionWizard::restartEligible({"a", "b"}, {"b"}, {}),
          "a permission with restartsOnStaleGrant false blocks the restart for the set (decoy)");
    check(!QXPermissionWizard::restartEligible({"a"}, {}, {"a"}),
          "a permission whose restart did not hold on this computer blocks it (decoy)");
}

// The did-not-hold records and their back-off.
void QXStaleSelftest::survivalCases() {
    using Map = RestartSurvival::Map;
    // Lists the ids still paused at a given time. The comparison is strict, so an id is free again
    // once exactly its step has passed: with a 120 s step, 60 s after the failure is paused and
    // 121 s is not.
    auto blocked = [&](const Map& map, double now) {
        std::set<std::string> out;
        for (const auto& [id, f] : map)
            if (now - f.at < rules_.backoffStep(f.count)) out.insert(id);
        return out;
    };
    const std::set<std::string> onlyA{"a"}, onlyB{"b"}, nothing;

    // Forgiving and settling, on a store of the test's own that is never written.
    {
        orlen::Defaults store("qx-stale-selftest", s_.scratch / ("qx-stale-none-" + std::to_string(s_.pid)),
                              orlen::Defaults::Mode::Memory);
        RestartSurvival survival(store, "selftest");
        survival.store(rules_.afterFailure({}, {"a", "b"}, false, base));
        survival.forgive({"a"});
        const auto left = survival.failures();
        check(left.size() == 1 && left.count("b"),
              "a held grant comes off the did-not-hold list; one still off stays on it");

        // Emptying the records first keeps b's earlier failure from passing for the result of this
        // scenario.
        survival.store({});
        survival.recordPending({"a", "b"}, false, base);
        // The ids given are those that still read off after the restart. Of the pending a and b,
        // only b is among them and is recorded; a came back, and c is off but was not part of the
        // restart, so neither is.
        survival.settle({"b", "c"}, base + 1);
        const auto afterOff = survival.failures();
        survival.store({});
        survival.recordPending({"a"}, false, base);
        // With nothing reading off, the pending a held and must leave no record.
        survival.settle({}, base + 1);
        const auto afterHeld = survival.failures();
        check(afterOff.size() == 1 && afterOff.count("b") && afterHeld.empty(),
              "a restart whose id still reads off afterward did not hold; one that came back did");
    }

    const Map one = rules_.afterFailure({}, {"a"}, false, base);
    check(blocked(one, base + 60) == onlyA, "a restart that did not hold pauses that id (control)");
    check(blocked(one, base + 121) == nothing, "the pause expires after 2 minutes (decoy for the permanent lockout)");
    const Map two = rules_.afterFailure(one, {"a"}, false, base + 200);
    // The second failure was at base + 200, so these times are 299 s and 301 s after it, one on
    // each side of the five-minute step. The pause runs from the latest failure, not the first.
    check(blocked(two, base + 499) == onlyA && blocked(two, base + 501) == nothing,
          "a second failure in a row waits 5 minutes");
    Map ten = one;
    // The map starts with one failure and gains nine, giving a count of 10. The calls are a second
    // or less apart, so the count follows the number of failures and not the time between them.
    for (int i = 0; i < 9; ++i) ten = rules_.afterFailure(ten, {"a"}, false, base + i);
    check(ten.count("a") && ten.at("a").count == 10 && rules_.backoffStep(ten.at("a").count) == 3600,
          "back-off 2, 5, 15, 30, then 60 minutes and no further: one try an hour, never a loop");
    // The true flag marks a restart made while the login settled; such a failure leaves the map
    // empty, so there is nothing to pause.
    check(rules_.afterFailure({}, {"accessibility", "input-monitoring"}, true, base).empty(),
          "a restart made while the login settled that came back off pauses nothing");
    Map ab = rules_.afterFailure(one, {"b"}, false, base);
    // Removing a by hand stands for a held reading; b's own record must go on pausing b.
    ab.erase("a");
    check(blocked(ab, base + 1) == onlyB, "an id that reads held leaves the record; the other stays");
    const Map early = rules_.afterFailure({}, {"a"}, true, base);
    const QXFreshCopy::Readings held{{"a", true}};
    // The early failure left no record, so blocked() is empty at 240 s and both gates agree: the
    // verdict is restart, and nothing makes the id ineligible.
    check(QXPermissionWizard::staleVerdict({"a"}, held, 0, StaleRestarts::usualLimit) == Verdict::restart &&
              QXPermissionWizard::restartEligible({"a"}, {}, blocked(early, base + 240)),
          "replay of the Air's 2026-11-26 login: old rule stuck (decoy), new rule restarts and is never paused");

    const std::string time = decisionClockTime(s_.now);
    // Only the shape is checked, because the text depends on the current time. The minutes are
    // optional, so 8pm passes as well as 8:25pm.
    static const std::regex pattern("^[0-9]{1,2}(:[0-9]{2})?(am|pm)$");
    check(std::regex_match(time, pattern), "the pause line's time reads like 8:25pm (" + time + ")");
}

// The restart window: the early record counted apart, entries aging out.
void QXStaleSelftest::recordCases() {
    // The process id in the file names keeps two self-tests running at once from counting each
    // other's restarts.
    const std::string pid = std::to_string(s_.pid);
    {
        StaleRestarts restarts(s_.state, s_.scratch / ("qx-stale-e-" + pid + ".json"));
        restarts.record(base, true);
        // Both files are read 60 s after the entry, well inside the window, so a 0 in the usual
        // file means the entry went elsewhere and not that it aged out.
        const auto e = StaleRestarts::read(restarts.earlyFileURL(), base + 60).size();
        const auto u = StaleRestarts::read(restarts.fileURL(), base + 60).size();
        // The files go before the check, so a failed case leaves nothing behind either.
        removeQuietly(restarts.earlyFileURL());
        removeQuietly(restarts.fileURL());
        check(e == 1 && u == 0, "a restart while the login settles is counted apart from the usual two (early " +
                                    std::to_string(e) + ", usual " + std::to_string(u) + ")");
    }
    {
        StaleRestarts restarts(s_.state, s_.scratch / ("qx-stale-" + pid + ".json"));
        restarts.record(s_.now, false);
        restarts.record(s_.now + 5, false);
        // The entries are 60 s and 55 s old here, so both count. At the next reading they are 700
        // s and 695 s old, past the ten-minute window, and neither does.
        const auto n = restarts.recent(s_.now + 60).size();
        const auto m = restarts.recent(s_.now + 700).size();
        removeQuietly(restarts.fileURL());
        removeQuietly(restarts.earlyFileURL());
        check(n == 2 && m == 0, "restart count survives the restart and ages out after ten minutes (in " +
                                    std::to_string(n) + ", after " + std::to_string(m) + ")");
    }
}

// The successor script, and whose record this is.
void QXStaleSelftest::scriptCases() {
    // The apostrophe in the path is deliberate. A single-quoted shell string cannot contain one,
    // so the script must close the quote, add an escaped apostrophe and open it again, as the
    // search below spells out. The script's text is searched, not run.
    const std::string background = rules_.successorScript(4242, "8801", "/opt/It's/bin/orlen-player", true);
    check(background.find("/proc/4242/stat") != std::string::npos && background.find("'8801'") != std::string::npos &&
              background.find("'/opt/It'\\''s/bin/orlen-player'") != std::string::npos &&
              background.find(std::string(QXSuccessor::backgroundVariable) + "=1") != std::string::npos,
          "background successor waits for the old pid and opens with -g, quoted");
    const std::string foreground = rules_.successorScript(1, "77", "/A", false);
    // Looks for the bare variable name, so setting it to another value in a foreground script
    // would fail too.
    check(foreground.find(QXSuccessor::backgroundVariable) == std::string::npos,
          "foreground successor (Quit and Reopen, a click) has no -g (decoy)");

    check(QXPermissionState::isForeignRecord(R"({"accessibilityCheckbox":true,"canMoveOtherWindows":false})"),
          "another writer's permissions.json reads as a collision (Velloran's shape)");
    check(!QXPermissionState::isForeignRecord(R"({"product":"X","permissions":[{"id":"a"}]})"),
          "the wizard's own record is no collision (decoy)");
    // A false answer therefore means "not shown to be another writer's", which is weaker than
    // "this is our record".
    check(!QXPermissionState::isForeignRecord("not json"),
          "unreadable bytes are no collision, never a false alarm (decoy)");
}

// The stale recheck's spacing (one question every 30 s, none while the
// capability reads held), then the loss notices' own cases, whose failed
// labels join this test's.
void QXStaleSelftest::recheckCases() {
    check(!rules_.recheckDue(false, s_.now - 10, s_.now), "recheck: asked 10 s ago -> wait (decoy)");
    check(rules_.recheckDue(false, s_.now - 31, s_.now), "recheck: asked 31 s ago -> ask again");
    // With the 31 s case this brackets the 30 s spacing from both sides; exactly 30 s is left
    // untested.
    check(!rules_.recheckDue(false, s_.now - 29.9, s_.now), "recheck: asked 29.9 s ago -> still wait (decoy)");
    // No earlier question would normally make one due, so this shows that the held reading is
    // decided first.
    check(!rules_.recheckDue(true, std::nullopt, s_.now),
          "recheck: the capability reads held here -> never asks, even unasked (decoy)");
    // The loss cases report the label first and check takes the result first, so the lambda swaps
    // them.
    rules_.lossCases([this](const std::string& label, bool held) { check(held, label); });
}

// The checklist's own-screen rule, the settle rule, the accessibility ask and
// the stale-row hint.
void QXStaleSelftest::screenCases() {
    using Pane = QXPermissionProbes::Pane;
    // A pane has its own screen when its effective id is not drag-capable and contains the
    // switch-only id. Both halves are needed: failing either one keeps the outline.
    auto ownScreen = [](std::string_view pane) {
        const auto effective = QXDragCompanionRules::effectivePane(pane, false, true);
        return !QXDragCompanionRules::dragCapablePanes().count(effective) &&
               effective.find(QXPermissionWizard::switchOnlyPaneID) != std::string::npos;
    };
    check(ownScreen(Pane::loginItems), "checklist: a Login Items & Extensions switch opens its own screen (control)");
    check(!ownScreen(Pane::microphone),
          "checklist: Microphone keeps the outline, its system prompt is the guidance (decoy)");
    check(!ownScreen(Pane::accessibility), "checklist: Accessibility keeps the outline and its drag strip (decoy)");

    check(rules_.shouldSettle({"accessibility", "screen"}, {"accessibility", "screen"}),
          "held permissions reading false after an update settle instead of presenting (control)");
    check(!rules_.shouldSettle({"accessibility"}, {}), "a permission the app never held asks now (decoy)");
    // Screen is missing from the previously held set, and waiting would not bring it back, so
    // accessibility's earlier grant does not make the set settle.
    check(!rules_.shouldSettle({"accessibility", "screen"}, {"accessibility"}),
          "one never-held permission sends the whole set to ask-now (decoy)");
    // "Every outstanding permission was held before" is true of an empty set, so the empty case
    // needs its own answer.
    check(!rules_.shouldSettle({}, {"accessibility"}), "nothing outstanding never settles (decoy)");

    check(QXPermissionWizard::askDecision(true, std::nullopt, true) == Ask::nothing,
          "accessibility ask: the switch reads on -> nothing to ask (control)");
    // An absent fresh answer with a check available means the question is still to be put. The
    // next two cases are its possible answers, and without a check the same absence leads straight
    // to the prompt.
    check(QXPermissionWizard::askDecision(false, std::nullopt, true) == Ask::askFresh,
          "accessibility ask: off with a fresh check -> ask the fresh copy first");
    check(QXPermissionWizard::askDecision(false, true, true) == Ask::restart,
          "accessibility ask: a fresh copy holds it -> restart, no prompt");
    check(QXPermissionWizard::askDecision(false, false, true) == Ask::prompt,
          "accessibility ask: the fresh copy reads it off too -> the prompt (decoy)");
    check(QXPermissionWizard::askDecision(false, std::nullopt, false) == Ask::prompt,
          "accessibility ask: no fresh check -> the prompt (decoy)");

    // The stale-row hint: only a real wait, long enough, with nothing else under way.
    const int from = QXPermissionScreenRules::staleHintFrom;
    struct Hint {
        const char* label;
        QXScreenFacts facts;
        bool shown;
    };
    // Starts from facts that do show the hint and lets each case change one field, so a hidden
    // hint can be traced to that field. A wait equal to the start already counts, and one second
    // less does not.
    auto facts = [from](auto&& change) {
        QXScreenFacts f;
        f.didAsk = true;
        f.waitedSeconds = from;
        change(f);
        return f;
    };
    const Hint hints[] = {
        {"stale-row hint: a wait as long as the hint's start offers it (control)", facts([](auto&) {}), true},
        {"stale-row hint: one second sooner, no hint (decoy)", facts([from](auto& f) { f.waitedSeconds = from - 1; }),
         false},
        {"stale-row hint: a granted screen never shows it (decoy)", facts([](auto& f) { f.isGranted = true; }), false},
        {"stale-row hint: a restart under way, no hint (decoy)", facts([](auto& f) { f.restarting = true; }), false},
        {"stale-row hint: a dead tick shows the repair instead (decoy)", facts([](auto& f) { f.isTickedDead = true; }),
         false},
    };
    for (const auto& h : hints) check(QXPermissionScreenRules::showsStaleRowHint(h.facts) == h.shown, h.label);
}

// The shared ask: no dialog while the switch reads on; the real prompt once
// when it is off; a tool run never prompts.
void QXStaleSelftest::askCases() {
    constexpr std::string_view pane = "x-qx-selftest:no-row";
    AskHost host(s_.decision);
    // The count runs on through all three calls, so the expected values 0, 1 and 1 depend on their
    // order.
    int prompts = 0;
    auto prompt = [&prompts] { ++prompts; };
    QXPermissionRequest::askOnlyWhenMissing(host, pane, [] { return true; }, prompt);
    check(prompts == 0, "shared ask: switch reads on -> no dialog (control)");
    QXPermissionRequest::askOnlyWhenMissing(host, pane, [] { return false; }, prompt);
    check(prompts == 1, "shared ask: off and nothing can answer -> the real prompt (decoy for a dead path)");
    // Only this flag differs from the call before, so the missing second prompt comes from the
    // tool run alone.
    host.toolRun = true;
    QXPermissionRequest::askOnlyWhenMissing(host, pane, [] { return false; }, prompt);
    check(prompts == 1, "tool run: off and nothing can answer -> still no dialog");
}

// The tool-run rules, and the System Settings pane relaunch.
void QXStaleSelftest::toolRunCases() {
    // Uses this process's real arguments and path, so the result depends on how the self-test was
    // started: from an installed folder without a -- flag, it fails.
    check(rules_.isToolRun(s_.arguments, s_.bundlePath),
          "this self-test is itself a tool run (it carries a -- flag), so its default is guarded");
    const std::string installed = "/opt/orlen-player/bin/orlen-player";
    struct Row {
        std::vector<std::string> arguments;
        std::string bundle;
        bool tool;
    };
    // The flag rows pair an installed path with one argument, and the folder rows carry no flag,
    // so each cause is tested alone. The service flag also begins with --, which is why a plain
    // prefix test would not do.
    const std::vector<Row> rows = {
        {{installed, "--selftest"}, installed, true},
        {{"/x/App"}, "/home/u/src/orlen/build.noindex/bin/orlen-player", true},
        {{"/x/App"}, "/home/u/src/orlen/.build/release/orlen-player", true},
        {{"/x/App"}, "/home/u/src/orlen/build/src/OrlenApp/orlen-player", true},
        {{installed}, installed, false},
        {{installed, "--gapplication-service"}, installed, false},
        {{"/media/u/USB/orlen-player/bin/orlen-player"}, "/media/u/USB/orlen-player/bin/orlen-player", false},
        {{"/x/App"}, "/home/u/Downloads/orlen-player/bin/orlen-player", false},
    };
    bool all = true;
    // After the first mismatch the remaining rows are not evaluated, and the single label does not
    // say which row failed.
    for (const auto& r : rows) all = all && rules_.isToolRun(r.arguments, r.bundle) == r.tool;
    check(all, "tool run: a -- flag or a build folder is a tool run; an installed or first-run copy opened bare is not; "
               "a GApplication flag does not make a tool run");

    const std::string accessibility(QXPermissionProbes::Pane::accessibility);
    const std::string microphone(QXPermissionProbes::Pane::microphone);
    check(rules_.shouldRelaunchForPane(true, microphone, accessibility),
          "pane decoy: System Settings open on Microphone is relaunched before the Accessibility link (Quistel "
          "2026-11-12)");
    // The middle argument is the pane this wizard last opened. Having none is treated as a
    // different pane, because the link must not rely on what the window happens to show.
    check(rules_.shouldRelaunchForPane(true, std::nullopt, accessibility),
          "pane decoy: System Settings this wizard did not open sits on an unknown pane, so it is relaunched");
    check(!rules_.shouldRelaunchForPane(true, accessibility, accessibility),
          "pane control: pressing again for the pane already showing leaves System Settings alone");
    // Differs from the unknown-pane case in the running flag alone, so that flag is what decides:
    // with no process there is nothing to relaunch, whatever the panes are.
    check(!rules_.shouldRelaunchForPane(false, std::nullopt, accessibility),
          "pane control: not running, nothing to quit");
}

}  // namespace qx
