/*
 * Checks that a guard armed by an environment variable reports attempts to take the focus, and
 * that a disarmed one leaves the platform's calls as they were. Three tests work in this process:
 * they arm a Recorder's guard, call AppActivation or post WindowTracker notices, and read the
 * collected reports. One starts the player with its selftest and decoy arguments and reads status
 * and output. The last searches the sources for windows presented without AppActivation, since
 * such a call would bypass the functions the guard exchanges.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "Platform/AppActivation.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/WindowTracker.hpp"
#include "SupportSelftest/SelftestFocusGuard.hpp"
#include "support/EnvScope.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

using orlen::test::EnvScope;

// A guard of the test's own that records its reports; the notices it observes
// go through the recorder's own center.
struct Recorder {
    // The order of the members matters: the center comes first because the tracker and the guard
    // are built on it, and the reports come before the guard because its callback writes to them.
    // The callback holds `this`, so a Recorder must stay where it was made.
    NotificationCenter center;
    WindowTracker windows{center};
    std::vector<std::string> reports;
    SelftestFocusGuard guard{center, windows, [this](const std::string& r) { reports.push_back(r); }};
};

// `guard` is the variable's value in the child, or nothing to leave it unset. DISPLAY is withheld,
// so these runs do not depend on an X display.
test::ProcessResult player(std::vector<std::string> args, std::optional<std::string> guard) {
    auto env = test::instanceEnv(test::freshFolder("guard"));
    env[SelftestFocusGuard::variable] = guard;
    env["DISPLAY"] = std::nullopt;
    args.insert(args.begin(), test::playerBinary().string());
    return test::run(args, env, 60);
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(SelftestFocusGuard, OnlyExactlyOneArmsAndOnlyRunsWithADashedArgument) {
    Recorder rec;
    struct Case {
        const char* value;
        std::vector<std::string> args;
        bool arms;
    } cases[] = {
        {"1", {"orlen-player", "--tool", "x"}, true},
        {"1", {"orlen-player"}, false},
        {"1", {"--selftest-help"}, false},  // the program name is never a flag
        {"true", {"orlen-player", "--tool"}, false},
        {"2", {"orlen-player", "--tool"}, false},
        {"yes", {"orlen-player", "--tool"}, false},
        {nullptr, {"orlen-player", "--tool"}, false},
    };
    for (auto& c : cases) {
        EnvScope var(SelftestFocusGuard::variable, c.value);
        rec.guard.armIfRequested(c.args);
        EXPECT_EQ(rec.guard.armed(), c.arms) << (c.value ? c.value : "unset") << " " << c.args.size();
        // One guard serves all cases. Without this, the first case would leave it armed and the
        // second, which expects it unarmed, would fail.
        rec.guard.disarm();
    }
}

TEST(SelftestFocusGuard, ArmedEveryGrabIsReportedOnceAndNamedWithTheWholeCommandLine) {
    Recorder rec;
    EnvScope var(SelftestFocusGuard::variable, "1");
    rec.guard.armIfRequested({"orlen-player", "--snapshot-wizard", "/tmp/a b.png", "--x"});
    ASSERT_TRUE(rec.guard.armed());
    auto& center = rec.center;
    // The program name is dropped and the other arguments are joined with blanks, without quotes,
    // so the blank inside "/tmp/a b.png" looks like any other.
    const std::string detail = "--snapshot-wizard /tmp/a b.png --x";
    struct Case {
        // The first four cases call AppActivation, the last three post notices. While armed,
        // activateOther returns false, and an application with an empty name is reported as "an
        // app". The flag given to keyInfo decides the last two: true stands for a non-activating
        // panel and is reported, false is not.
        std::function<void()> grab;
        std::string report;  // empty: no grab
    } cases[] = {
        {[] { AppActivation::activateIgnoringOthers(); }, detail + " called NSApp.activate(ignoringOtherApps:)"},
        {[] { AppActivation::activate(); }, detail + " called NSApp.activate()"},
        {[] { EXPECT_FALSE(AppActivation::activateOther({"org.example.Other", "/org/example/Other", "Other"})); },
         detail + " asked Other to activate"},
        {[] { AppActivation::activateOther({"org.example.Other", "/org/example/Other", ""}); },
         detail + " asked an app to activate"},
        {[&] { center.post(WindowTracker::willBecomeActive); }, detail + " made Orlen Player the active app"},
        {[&] { center.post(WindowTracker::didBecomeKey, WindowTracker::keyInfo(1, true)); },
         detail + " made a non-activating panel the key window (it takes typing without activating)"},
        {[&] { center.post(WindowTracker::didBecomeKey, WindowTracker::keyInfo(2, false)); }, ""},
    };
    for (auto& c : cases) {
        // Emptied for each case, so the comparison with a list of one also catches a grab reported
        // twice.
        rec.reports.clear();
        c.grab();
        if (c.report.empty()) EXPECT_TRUE(rec.reports.empty()) << rec.reports.front();
        else EXPECT_EQ(rec.reports, std::vector<std::string>{c.report});
    }
}

TEST(SelftestFocusGuard, ArmingTwiceAndDisarmingOnceLeavesNothingBehind) {
    Recorder rec;
    int platformCalls = 0;
    // The platform's calls, as they are when no guard is in the way.
    auto before = AppActivation::exchange({[&](GObject*) { ++platformCalls; }, [&](GObject*) { ++platformCalls; },
                                           [&](const RunningApplication&) { return ++platformCalls, true; }});
    rec.guard.arm("--a");
    // Arming again must not take the guard's own functions for the platform's. If it did, one
    // disarm would put those back and the calls below would not reach the counters.
    rec.guard.arm("--b");
    rec.guard.disarm();
    EXPECT_FALSE(rec.guard.armed());
    rec.center.post(WindowTracker::didBecomeActive);
    AppActivation::activate();
    AppActivation::activateIgnoringOthers();
    EXPECT_TRUE(AppActivation::activateOther({"org.example.Other", "/", ""}));
    EXPECT_TRUE(rec.reports.empty());
    EXPECT_EQ(platformCalls, 3);
    AppActivation::exchange(before);
}

TEST(SelftestFocusGuard, SelftestAndDecoyRunsEndWithTheirStatus) {
    auto armed = player({"--selftest-focus-guard"}, "1");
    EXPECT_EQ(armed.status, 0) << armed.out << armed.err;
    EXPECT_EQ(count(armed.out, "\n  ok    "), 10) << armed.out;  // eleven lines, the first at the start
    // Searching backwards from position 0 can only match at the very start.
    EXPECT_EQ(armed.out.rfind("  ok    ", 0), 0u);
    EXPECT_NE(armed.out.find("focus guard: a selftest that takes focus fails the build\n"), std::string::npos);

    // Without the variable the same selftest has to fail, which shows that its checks depend on
    // the guard.
    auto unset = player({"--selftest-focus-guard"}, std::nullopt);
    EXPECT_EQ(unset.status, 1);
    std::istringstream lines(unset.out);
    std::vector<int> failed;
    int n = 0;
    // Only lines indented by two blanks are results. The count goes up for passed and failed ones
    // alike, so `failed` holds positions from 1: a first line "  FAIL ..." gives 1.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  ", 0) == 0 && ++n && line.substr(2, 4) == "FAIL") failed.push_back(n);
    EXPECT_EQ(n, 11);
    // Results 2, 3, 10 and 11 hold without an armed guard too.
    EXPECT_EQ(failed, (std::vector<int>{1, 4, 5, 6, 7, 8, 9})) << unset.out;
    EXPECT_NE(unset.out.find("focus guard: BROKEN\n"), std::string::npos);

    auto decoy = player({"--selftest-focus-guard-decoy"}, "1");
    // An armed guard ends the run with 97 at the first grab, which keeps it apart from the 1 of a
    // failed check.
    EXPECT_EQ(decoy.status, 97);
    EXPECT_NE(decoy.err.find("FOCUS GRAB: --selftest-focus-guard-decoy called NSApp.activate(ignoringOtherApps:). "
                             "A build selftest must never take the focus of whoever is at the computer "
                             "(SelftestFocusGuard).\n"),
              std::string::npos)
        << decoy.err;
    // Values other than "1" do not arm the guard, so the decoy's grab goes through and it ends
    // with 1.
    for (const char* value : {"true", "2"}) {
        auto loose = player({"--selftest-focus-guard-decoy"}, value);
        EXPECT_EQ(loose.status, 1) << value;
        EXPECT_NE(loose.err.find("focus guard decoy: activate was NOT intercepted\n"), std::string::npos);
    }
}

// Windows come up with focus only through AppActivation, which the guard can
// exchange: nothing outside the platform layer presents a window itself.
TEST(SelftestFocusGuard, NoSourceOutsideThePlatformLayerPresentsAWindow) {
    // Matches the toolkit's own calls and any member call named `present`, whatever the object, so
    // `window->present()` is found without knowing its type. The patterns below then take out the
    // allowed receivers by name.
    const std::regex present(R"(\bgtk_window_present(_with_time)?\s*\(|(\.|->)present\s*\(|\bgdk_toplevel_focus\s*\()");
    // The menu kit's popup presenter shows popovers, which take no window focus;
    // so does a popover's own present (its layout), and the permission
    // wizard's `present(activate)` (and its host's), the grant card helper's
    // `present(presentation)` (shown in its host's slot), and the feedback
    // composer's `present(intent, screenshot)` are interfaces that go through
    // here.
    const std::regex presenter(R"(\b\w*[Pp]resenter_?\s*(\.|->)present\s*\()");
    const std::regex popover(R"(\b\w*[Pp]opover_?(\(\))?\s*(\.|->)present\s*\()");
    // Only the end of the receiver's name counts, with or without an underscore:
    // `wizard_->present(x)` is let through, `window_->present()` is not. A new interface of this
    // kind needs a name listed here or a pattern of its own.
    const std::regex wizard(R"(\b\w*([Ww]izard|[Cc]omposer|[Hh]ost|[Hh]elper)_?\s*(\.|->)present\s*\()");
    std::vector<std::string> offenders;
    for (const char* top : {"src", "kits"}) {
        for (auto& e : fs::recursive_directory_iterator(test::sourceDir() / top)) {
            auto ext = e.path().extension();
            if (ext != ".cpp" && ext != ".hpp") continue;
            if (e.path().string().find("/src/Platform/") != std::string::npos) continue;
            std::ifstream in(e.path());
            int lineNo = 0;
            // Lines are judged one at a time. When a call is split before `->present(`, the
            // receiver's name is on the line above, so the exceptions do not apply and the call is
            // reported.
            for (std::string line; std::getline(in, line);) {
                ++lineNo;
                // Without a "//" the find gives npos and the whole line is kept.
                auto code = line.substr(0, line.find("//"));
                // Every match of `present` holds one of these words, and the
                // replacements only take text out: a line without them is clean.
                if (code.find("present") == std::string::npos && code.find("gdk_toplevel_focus") == std::string::npos)
                    continue;
                // The allowed calls are cut out rather than the line skipped, so a forbidden call
                // beside one is still found: `popover->present(); window->present();` keeps its
                // second half.
                code = std::regex_replace(code, presenter, "");
                code = std::regex_replace(code, popover, "");
                code = std::regex_replace(code, wizard, "");
                if (std::regex_search(code, present))
                    offenders.push_back(fs::relative(e.path(), test::sourceDir()).string() + ":" +
                                        std::to_string(lineNo));
            }
        }
    }
    EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}
