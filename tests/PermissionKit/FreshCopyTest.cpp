// The fresh-copy check, asking side, against real child programs: which line
// of a copy's output is its answer, a copy that outstays the time-out (asked
// to end, killed a second later, always reaped), a sandbox that starts no
// copy; and the shared ask through the wizard with copies that hold, refuse
// or do not answer.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "PermissionKit/QXFreshCopy.hpp"
#include "Platform/MainQueue.hpp"
#include "WizardRig.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;
using qx::QXFreshCopy;
using Readings = QXFreshCopy::Readings;

// An executable shell script in `folder` running `body`.
fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

bool reaped(int pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(FreshCopy, TheLastLineBeginningWithABraceIsTheAnswer) {
    const fs::path folder = orlen::test::freshFolder("fresh-copy-lines");
    struct Case {
        std::string output;
        std::optional<Readings> expected;
    };
    const std::vector<Case> cases = {
        {R"({"accessibility":false})" "\n" R"({"accessibility":true,"input-monitoring":false})",
         Readings{{"accessibility", true}, {"input-monitoring", false}}},
        {"starting\n{\"accessibility\":true}\ndone", Readings{{"accessibility", true}}},
        {R"({"a":1})", std::nullopt},
        {"not json", std::nullopt},
        {"{not json", std::nullopt},
        {R"([true])", std::nullopt},
        {"", std::nullopt},
        {R"({})", Readings{}},
    };
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(QXFreshCopy::parseAnswer(c.output), c.expected) << c.output;
        // The same through a real copy, which prints it and ends.
        std::ofstream(folder / ("out" + std::to_string(n))) << c.output << "\n";
        const auto copy = script(folder, "copy" + std::to_string(n),
                                 "[ \"$1\" = --permission-check ] || exit 9\ncat '" +
                                     (folder / ("out" + std::to_string(n))).string() + "'\necho noise >&2");
        int pid = -1;
        EXPECT_EQ(QXFreshCopy::ask(copy, 4, {}, &pid), c.expected) << c.output;
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(reaped(pid));
        ++n;
    }
}

TEST(FreshCopy, ACopyThatOutstaysTheTimeOutIsEndedAndReaped) {
    const fs::path folder = orlen::test::freshFolder("fresh-copy-slow");
    using clock = std::chrono::steady_clock;
    {
        const auto sleeper = script(folder, "sleeper", "echo '{\"accessibility\":true}'\nexec sleep 10");
        int pid = -1;
        const auto start = clock::now();
        EXPECT_EQ(QXFreshCopy::ask(sleeper, 4, {}, &pid), std::nullopt);
        const double took = std::chrono::duration<double>(clock::now() - start).count();
        EXPECT_GE(took, 4);
        EXPECT_LT(took, 9) << "the copy sleeps 10 s";
        EXPECT_TRUE(reaped(pid));
    }
    {
        // One that ignores the request to end is killed a second later.
        const auto stubborn = script(folder, "stubborn", "trap '' TERM\nexec sleep 10");
        int pid = -1;
        const auto start = clock::now();
        EXPECT_EQ(QXFreshCopy::ask(stubborn, 0.5, {}, &pid), std::nullopt);
        const double took = std::chrono::duration<double>(clock::now() - start).count();
        EXPECT_GE(took, 1.5);
        EXPECT_LT(took, 9) << "the copy sleeps 10 s";
        EXPECT_TRUE(reaped(pid));
    }
}

TEST(FreshCopy, ASandboxStartsNoCopy) {
    const fs::path folder = orlen::test::freshFolder("fresh-copy-sandbox");
    const auto copy = script(folder, "copy", "touch '" + (folder / "started").string() + "'\necho '{}'");
    for (const orlen::EnvMap& sandbox : {orlen::EnvMap{{"FLATPAK_ID", ""}}, orlen::EnvMap{{"SNAP", "/snap/x/1"}}}) {
        int pid = -1;
        EXPECT_EQ(QXFreshCopy::ask(copy, 4, sandbox, &pid), std::nullopt);
        EXPECT_EQ(pid, -1);
    }
    EXPECT_FALSE(fs::exists(folder / "started"));
    EXPECT_EQ(QXFreshCopy::ask(folder / "missing", 4, {}), std::nullopt);
    EXPECT_EQ(QXFreshCopy::ask(copy, 4, {}), Readings{});
}

// The shared ask

struct Ask {
    std::vector<std::string> prompts;
    std::string captured;
};

Ask askThrough(wizardrig::Rig& rig, std::vector<bool> silent, bool waitForAnswer) {
    auto result = std::make_shared<Ask>();
    auto at = std::make_shared<std::size_t>(0);
    auto answered = std::make_shared<bool>(false);
    testing::internal::CaptureStderr();
    rig.wizard.askOnlyWhenMissing(
        wizardrig::Rig::paneOf("accessibility"),
        [silent, at, answered] {
            bool v = silent[std::min((*at)++, silent.size() - 1)];
            if (*at >= 2) *answered = true;
            return v;
        },
        [result] { result->prompts.push_back("prompt"); });
    if (waitForAnswer) { EXPECT_TRUE(orlen::test::waitFor([&] { return *answered; })); }
    // What the answer queued on the main loop (its prompt, its lines) runs before the capture ends.
    EXPECT_TRUE(orlen::test::drainMainLoop());
    result->captured = testing::internal::GetCapturedStderr();
    return *result;
}

TEST(SharedAsk, ToolRunsHeldGrantsAndTheFreshCopysAnswer) {
    const fs::path folder = orlen::test::freshFolder("shared-ask");
    const auto holds = script(folder, "holds", R"(echo '{"accessibility":true,"input-monitoring":false}')");
    const auto refuses = script(folder, "refuses", R"(echo '{"accessibility":false,"input-monitoring":false}')");
    const auto mute = script(folder, "mute", "echo not json");
    const auto marker = script(folder, "marker", "touch '" + (folder / "asked").string() + "'; echo '{}'");
    std::map<std::string, bool> readings{{"accessibility", false}, {"input-monitoring", false}};
    const std::string pane = wizardrig::Rig::paneOf("accessibility");
    {
        // A tool run only says what it read.
        wizardrig::Rig rig(folder / "tool", {.arguments = {"--selftest"}, .executable = marker});
        rig.configure(&readings, false);
        rig.wizard.enableFreshProcessCheck();
        auto ask = askThrough(rig, {false}, false);
        EXPECT_TRUE(ask.prompts.empty());
        EXPECT_NE(ask.captured.find("QXPermissionWizard: tool run: no dialog for " + pane + " (read off silently)"),
                  std::string::npos)
            << ask.captured;
        EXPECT_FALSE(fs::exists(folder / "asked"));
    }
    {
        // A held grant asks nothing and starts no copy.
        wizardrig::Rig rig(folder / "held", {.executable = marker});
        rig.configure(&readings, false);
        rig.wizard.enableFreshProcessCheck();
        auto ask = askThrough(rig, {true}, false);
        EXPECT_TRUE(ask.prompts.empty());
        EXPECT_FALSE(fs::exists(folder / "asked"));
        EXPECT_TRUE(rig.host.events.empty());
    }
    {
        // The copy refuses too: the system's prompt.
        wizardrig::Rig rig(folder / "refuses", {.executable = refuses});
        rig.configure(&readings, false);
        rig.wizard.enableFreshProcessCheck();
        EXPECT_EQ(askThrough(rig, {false, false}, true).prompts, std::vector<std::string>{"prompt"});
    }
    {
        // No answer: the prompt, saying why.
        wizardrig::Rig rig(folder / "mute", {.executable = mute});
        rig.configure(&readings, false);
        rig.wizard.enableFreshProcessCheck();
        auto ask = askThrough(rig, {false, false}, true);
        EXPECT_EQ(ask.prompts, std::vector<std::string>{"prompt"});
        EXPECT_NE(ask.captured.find("fresh copy gave no answer"), std::string::npos) << ask.captured;
    }
    {
        // The copy holds it: a restart instead of a dialog (held here by live
        // work, so the wizard offers it).
        wizardrig::Rig rig(folder / "holds", {.executable = holds});
        rig.host.hold = "a film is playing";
        rig.configure(&readings, false);
        rig.wizard.enableFreshProcessCheck();
        auto ask = askThrough(rig, {false, false}, true);
        EXPECT_TRUE(ask.prompts.empty());
        EXPECT_NE(ask.captured.find("PERMISSION HELD BUT UNSEEN at Allow: a fresh copy holds accessibility"),
                  std::string::npos)
            << ask.captured;
        EXPECT_NE(ask.captured.find("wizard: quiet restart 1 of 2 in ten minutes for accessibility (a fresh copy holds it)"),
                  std::string::npos)
            << ask.captured;
        EXPECT_EQ(rig.host.events,
                  (std::vector<std::string>{"offer restart: a film is playing", "open " + pane}));
    }
    {
        // Granted while the copy was starting: the second reading finds it and nothing happens.
        wizardrig::Rig rig(folder / "late", {.executable = holds});
        rig.configure(&readings, false);
        rig.wizard.enableFreshProcessCheck();
        auto ask = askThrough(rig, {false, true}, true);
        EXPECT_TRUE(ask.prompts.empty());
        EXPECT_TRUE(rig.host.events.empty());
    }
}

TEST(SharedAsk, APaneNoPermissionNamesAnswersLaterWithNothing) {
    const fs::path folder = orlen::test::freshFolder("shared-ask-pane");
    wizardrig::Rig rig(folder, {});
    std::map<std::string, bool> readings;
    rig.configure(&readings, false);
    rig.wizard.enableFreshProcessCheck();
    bool called = false;
    std::optional<bool> answer = true;
    rig.wizard.askFresh("x-pane:nothing", [&](std::optional<bool> held) {
        called = true;
        answer = held;
    });
    EXPECT_FALSE(called);
    EXPECT_TRUE(orlen::MainQueue::runUntil([&] { return called; }, 30));
    EXPECT_EQ(answer, std::nullopt);
}

TEST(SharedAsk, TheScreensFreshCheckAnswersOnTheMainLoopWithTheWholeReadings) {
    const fs::path folder = orlen::test::freshFolder("screen-fresh-check");
    const auto holds = script(folder, "holds", R"(echo '{"accessibility":true,"input-monitoring":false}')");
    wizardrig::Rig rig(folder / "rig", {.executable = holds});
    std::map<std::string, bool> readings;
    rig.configure(&readings, false);
    struct Answer {
        bool called = false;
        std::optional<QXFreshCopy::Readings> readings;
    };
    auto ask = [&] {
        auto answer = std::make_shared<Answer>();
        rig.wizard.freshProcessGrants([answer](std::optional<QXFreshCopy::Readings> r) {
            answer->called = true;
            answer->readings = std::move(r);
        });
        EXPECT_FALSE(answer->called) << "never answered on the caller's turn";
        EXPECT_TRUE(orlen::MainQueue::runUntil([&] { return answer->called; }, 30));
        return answer->readings;
    };
    EXPECT_EQ(ask(), std::nullopt) << "not installed: no copy is started";
    rig.wizard.enableFreshProcessCheck();
    EXPECT_EQ(ask(), (QXFreshCopy::Readings{{"accessibility", true}, {"input-monitoring", false}}));
}

}  // namespace
