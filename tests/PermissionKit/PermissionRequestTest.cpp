// The request steps with a wizard of the test's own: a tool run only says
// so, a held grant asks nothing, a pane no permission uses prompts at once,
// and a fresh copy's answer decides between restarting and prompting.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionRequest.hpp"

namespace {

using qx::QXPermissionRequest;
using Pane = qx::QXPermissionProbes::Pane;

// A host whose answers are plain fields. Its methods and the prompt callback in run() write to one
// event list, so a test can check the order of steps as well as which ones happened. By default a
// fresh check exists for the accessibility pane but gives no answer.
struct Wizard final : qx::QXRequestHost {
    bool toolRun = false;
    bool freshInstalled = true;
    std::optional<std::string> configuredPane{std::string(Pane::accessibility)};
    std::optional<bool> freshAnswer;
    bool restarts = true;
    std::vector<std::string> events;

    bool isToolRun() const override { return toolRun; }
    void emitDecision(const std::string& line) override { events.push_back("decision: " + line); }
    bool freshCheckInstalled() const override { return freshInstalled; }
    // Knows a single pane. For any other it returns nothing, which tells the request that no fresh
    // check can be made.
    std::optional<std::string> permissionID(std::string_view pane) const override {
        if (configuredPane && pane == *configuredPane) return std::string("accessibility");
        return std::nullopt;
    }
    // Answers before returning, so the whole request is over by the time run() reads the events.
    void askFresh(std::string_view, std::function<void(std::optional<bool>)> done) override {
        events.push_back("ask fresh");
        done(freshAnswer);
    }
    bool restartForUnseen(std::string_view) override {
        events.push_back("restart");
        return restarts;
    }
    void openPane(std::string_view) override { events.push_back("open pane"); }
};

// Plays the readings in order and then repeats the last: {false} stays off for good, {false, true}
// is off once and on from then on. The list must hold at least one reading, because size() - 1
// would wrap around on an empty one.
std::vector<std::string> run(Wizard& wizard, std::vector<bool> readings) {
    std::size_t at = 0;
    QXPermissionRequest::askOnlyWhenMissing(
        wizard, Pane::accessibility,
        [&] { return readings[std::min(at++, readings.size() - 1)]; },
        [&] { wizard.events.push_back("prompt"); });
    return wizard.events;
}

TEST(QXPermissionRequest, AToolRunOnlySaysWhatItRead) {
    Wizard off, on;
    off.toolRun = on.toolRun = true;
    // The single line is the entire event list, so neither a prompt nor a fresh check took place.
    EXPECT_EQ(run(off, {false}),
              std::vector<std::string>{"decision: tool run: no dialog for " + std::string(Pane::accessibility) +
                                       " (read off silently)"});
    EXPECT_EQ(run(on, {true}),
              std::vector<std::string>{"decision: tool run: no dialog for " + std::string(Pane::accessibility) +
                                       " (read on silently)"});
}

TEST(QXPermissionRequest, AHeldGrantAsksNothing) {
    Wizard withFresh, without;
    without.freshInstalled = false;
    EXPECT_TRUE(run(withFresh, {true}).empty()) << "not even the fresh copy";
    EXPECT_TRUE(run(without, {true}).empty());
}

TEST(QXPermissionRequest, WithoutAFreshCheckForThePaneTheMissingGrantPrompts) {
    Wizard unconfigured, noCheck;
    // The request is for the accessibility pane, so permissionID finds no match. This and a
    // missing fresh check each lead straight to the prompt, with no "ask fresh" before it.
    unconfigured.configuredPane = std::string(Pane::inputMonitoring);
    noCheck.freshInstalled = false;
    EXPECT_EQ(run(unconfigured, {false}), std::vector<std::string>{"prompt"});
    EXPECT_EQ(run(noCheck, {false}), std::vector<std::string>{"prompt"});
}

TEST(QXPermissionRequest, TheFreshCopysAnswerDecides) {
    Wizard held;
    held.freshAnswer = true;
    EXPECT_EQ(run(held, {false}), (std::vector<std::string>{"ask fresh", "restart"})) << "held: restart quietly";

    Wizard heldNoRestart;
    heldNoRestart.freshAnswer = true;
    heldNoRestart.restarts = false;
    // The restart is tried first and reports false. The pane opens in place of the prompt, because
    // the fresh copy has already seen the grant.
    EXPECT_EQ(run(heldNoRestart, {false}), (std::vector<std::string>{"ask fresh", "restart", "open pane"}));

    Wizard missing;
    missing.freshAnswer = false;
    EXPECT_EQ(run(missing, {false}), (std::vector<std::string>{"ask fresh", "prompt"}));

    // freshAnswer stays empty, which differs from false only in the extra decision line; both end
    // in the prompt.
    Wizard silent;
    EXPECT_EQ(run(silent, {false}),
              (std::vector<std::string>{"ask fresh", "decision: fresh copy gave no answer; asking anyway", "prompt"}))
        << "no answer no longer leaves Allow without effect";

    Wizard grantedMeanwhile;
    grantedMeanwhile.freshAnswer = false;
    // The access is read again after the fresh copy answers. The first reading, false, starts the
    // request; the second, true, outweighs the copy's "false" and stops the prompt.
    EXPECT_EQ(run(grantedMeanwhile, {false, true}), std::vector<std::string>{"ask fresh"})
        << "the grant arrived while the fresh copy was asked";
}

}  // namespace
