// The account gate: a kit whose gate was never opened answers as signed out,
// never reaches the keyring, counts each refusal and logs only the first; an
// open gate starts the launch check once.
#include "KitFixture.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"
#include "MarivoneAccountSelftest/MarivoneAccountGateSelftest.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivoneAccountGate;
using marivone::MarivonePro;

KeychainQuery sessionItem(const std::string& account) {
    KeychainQuery q;
    q.service = MarivonePro::service;
    q.account = account;
    return q;
}

TEST(ShutGate, ReadsAnswerSignedOutWithoutTheKeyringAndOnlyTheFirstRefusalIsLogged) {
    MemoryKeychainItems items;
    // Items a signed-in application left: the shut gate must not see them.
    ASSERT_EQ(items.add(sessionItem("token"), "tok.sig"), 0);
    ASSERT_EQ(items.add(sessionItem("email"), "ana@example.com"), 0);
    ASSERT_EQ(items.add(sessionItem("sync"), "sync-1"), 0);
    KitParts parts(false, &items);
    KitLog log;

    EXPECT_EQ(parts.kit.token(), std::nullopt);
    EXPECT_EQ(parts.kit.email(), "");
    EXPECT_EQ(parts.kit.syncToken(), std::nullopt);
    EXPECT_EQ(parts.gate.keychainCalls(), 0);
    EXPECT_EQ(parts.gate.refusals(), 3);
    EXPECT_EQ(parts.kit.signedInLine(), "Not signed in on this computer.");
    EXPECT_EQ(parts.gate.refusals(), 4);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "MarivoneAccount: the account gate is shut in this process, so \"keychain read of token\" was answered "
              "as signed out and the keychain was not read. That is correct for a CLI, selftest or render run. If "
              "this IS the running app, call MarivoneAccountGate.openForTheRunningApp() on the launch path, after "
              "the command-line dispatch and before the app object is created.");

    // Silent operations count nothing.
    parts.kit.publishSignedInAddress();
    parts.kit.keyringLaunchCheck();
    EXPECT_EQ(parts.gate.refusals(), 4);
    EXPECT_EQ(parts.kit.launchChecksRun(), 0);
    EXPECT_FALSE(parts.defaults.has("marivone.account.email"));
    auto shared = parts.kit.kcShared(sessionItem("token"), MarivonePro::SharedCall::copyMatching);
    EXPECT_EQ(shared.status, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(parts.gate.refusals(), 5);
    EXPECT_EQ(parts.gate.keychainCalls(), 0);
    EXPECT_EQ(items.copyMatching(sessionItem("token")).data, "tok.sig");
}

TEST(ShutGate, SignOutCountsARefusalAndClearsAndPostsNothing) {
    MemoryKeychainItems items;
    ASSERT_EQ(items.add(sessionItem("token"), "tok.sig"), 0);
    KitParts parts(false, &items);
    KitLog log;
    int notices = 0;
    auto watch = parts.center.observe(MarivonePro::accountDidChange, [&](const Notification&) { ++notices; });
    parts.kit.signOut();
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(parts.gate.refusals(), 1);
    EXPECT_EQ(parts.gate.keychainCalls(), 0);
    EXPECT_FALSE(parts.defaults.has("marivone.account.keyringHandoffDeclined"));
    EXPECT_EQ(items.copyMatching(sessionItem("token")).data, "tok.sig");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("so \"sign out\" was answered"), std::string::npos) << log.lines[0];
}

TEST(ShutGate, TheSelfTestPassesWithOneKeyringCallAndConfiguresAnUnconfiguredKit) {
    KitParts parts(false);
    KitLog log;
    std::vector<std::pair<std::string, bool>> lines;
    int failed = marivone::MarivoneAccountGateSelftest::selfTest(parts.kit, [&](const std::string& l, bool ok) { lines.emplace_back(l, ok); });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(parts.gate.keychainCalls(), 1) << "the control read, and nothing else";
    EXPECT_EQ(parts.gate.refusals(), 6);
    EXPECT_TRUE(parts.kit.isConfigured());
    EXPECT_EQ(parts.kit.product(), "marivone-account-gate-selftest");
    EXPECT_EQ(parts.kit.urlScheme(), "marivonegateselftest");
    ASSERT_EQ(lines.size(), 16u);
    for (auto& [label, ok] : lines) EXPECT_TRUE(ok) << label;
    EXPECT_EQ(lines[1].first, "the control reaches SecItemCopyMatching and the counter moves (0 -> 1)");
    EXPECT_EQ(lines[3].first, "and counted 1 refusal for signedIn (got 1)");
    EXPECT_EQ(lines[14].first, "the refusal count is exactly what the reads above cost (6 of 6)");
    // The launch check it queued returns at once on a shut gate.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(parts.kit.launchChecksRun(), 0);
}

TEST(OpenGate, TheSelfTestReportsNotMeasuredAndReadsNothing) {
    KitParts parts(true);
    std::vector<std::pair<std::string, bool>> lines;
    int failed = marivone::MarivoneAccountGateSelftest::selfTest(parts.kit, [&](const std::string& l, bool ok) { lines.emplace_back(l, ok); });
    EXPECT_EQ(failed, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].second);
    EXPECT_EQ(lines[1], std::make_pair(std::string("NOT MEASURED: the gate is open, so the closed-path checks were not run"),
                                       false));
    EXPECT_EQ(parts.gate.keychainCalls(), 0);
    EXPECT_EQ(parts.gate.refusals(), 0);
}

TEST(OpenGate, OpeningTwiceQueuesOneLaunchCheckAndTheKitRunsItOnce) {
    MarivoneAccountGate gate;
    int checks = 0;
    gate.openForTheRunningApp([&] { ++checks; });
    gate.openForTheRunningApp([&] { ++checks; });
    EXPECT_TRUE(gate.isOpen());
    EXPECT_EQ(checks, 0) << "the check waits for the main loop";
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(checks, 1);

    // The kit's own check runs once the gate is open and the kit configured,
    // however often both are queued.
    KitParts parts(true);
    parts.kit.configure("orlen-player", "orlen");
    parts.gate.openForTheRunningApp(parts.kit.launchCheck());
    parts.kit.configure("orlen-player", "orlen");
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(parts.kit.launchChecksRun(), 1);
    EXPECT_EQ(parts.gate.refusals(), 0);
}

}  // namespace
}  // namespace orlen::accounttest
