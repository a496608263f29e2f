// The diagnostics hub on real folders: who gets one, a second process, the
// automatic report of an unclean session and its refusal, and a report on
// request delivered through the real uploader.
#include <gtest/gtest.h>

#include <fstream>

#include "OrlenDiagnostics/DiagnosticsHub.hpp"
#include "OrlenDiagnosticsVerify/DiagnosticsVerify.hpp"
#include "RecordingListener.hpp"
#include "TransportFixture.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using test::RecordingListener;

// Runs DiagnosticsHub on fresh support folders with a fixed clock and checks what start and
// sendNow leave in the counters, the outbox and the files. One session hands state to the next
// only through files under the support folder, so a test that needs an earlier session writes its
// marker before the hub starts. start then turns an unclean session into a queued report or, if
// its identity is refused, into a counted failure. Until start has succeeded, sendNow answers at
// once that it is unavailable.
constexpr double t0 = 1'700'000'000.0;

DiagnosticsHub::Config hubConfig(const fs::path& support, int port, bool consent) {
    DiagnosticsHub::Config c;
    c.supportDir = support;
    c.identity = {"2.3.1", "412", "6.1.0", "Test,1"};
    c.endpoint = DiagEndpoint::loopback(static_cast<std::uint16_t>(port), "/diagnostics");
    c.sessionIdentifier = DiagnosticsHub::appSessionIdentifier;
    c.backoff = {0.2, 0.5};
    // Captures the flag by value, because the callback outlives this function's parameters.
    c.autoReportOn = [consent] { return consent; };
    // A clock that stands still makes the age and length of a session exact numbers.
    c.now = [] { return t0; };
    c.resourceTimeout = 20;
    c.running.uploader = DIAG_UPLOADER;
    // Keeps the runtime and cache folders inside the test's own folder, so that hubs in different
    // tests don't share them.
    c.running.runtimeDir = support / "run";
    c.running.cacheDir = support / "cache";
    fs::create_directories(c.running.runtimeDir);
    return c;
}

TEST(DiagnosticsHub, WhoGetsAHub) {
    struct Row {
        const char* name;
        EnvMap environment;
        std::vector<std::string> arguments;
        bool hub;
    };
    // A variable counts by the beginning of its name, even when its value is empty. Arguments
    // count from the second one on, so a program path of "--odd" is no reason to withhold the hub.
    const Row rows[] = {
        {"a verification variable, even empty", {{"ORLEN_VERIFY_X", ""}}, {"orlen-player"}, false},
        {"a probe variable", {{"ORLEN_PROBE_Y", "1"}}, {"orlen-player"}, false},
        {"the prefix inside another name", {{"MY_ORLEN_VERIFY_X", "1"}}, {"orlen-player"}, true},
        {"a \"--\" argument", {}, {"orlen-player", "--x"}, false},
        {"a single \"-\" argument", {}, {"orlen-player", "-x"}, true},
        {"a program path beginning \"--\"", {}, {"--odd"}, true},
        {"no arguments", {}, {}, true},
    };
    for (auto& row : rows)
        EXPECT_EQ(DiagnosticsHub::shouldActivate(DiagnosticsVerify::read(row.environment).testInstance, row.arguments, {}),
                  row.hub)
            << row.name;
    DiagSabotage off;
    off.isolationOff = true;
    // Both grounds for refusal are given at once, a test instance and a "--" argument, and the
    // switch overrides them together.
    EXPECT_TRUE(DiagnosticsHub::shouldActivate(true, {"orlen-player", "--x"}, off));
    // make follows the same rule as shouldActivate: for a test instance it yields no hub, although
    // the configuration and arguments are fine.
    EXPECT_FALSE(DiagnosticsHub::make(hubConfig(test::freshFolder("diag-hub"), 1, true), true,
                                      {"orlen-player"}));
}

TEST(DiagnosticsHub, SecondProcessCountsNothing) {
    const fs::path support = test::freshFolder("diag-hub");
    // first stays alive to the end of the test, so the folder is still taken when second starts.
    DiagnosticsHub first(hubConfig(support, 1, true));
    ASSERT_TRUE(std::holds_alternative<DiagMarker::Started>(first.start(false, false)));
    DiagnosticsHub second(hubConfig(support, 1, true));
    EXPECT_TRUE(std::holds_alternative<DiagMarker::SecondInstance>(second.start(false, false)));
    EXPECT_FALSE(second.started());
    // Recording on a hub that did not start is allowed and has no effect; callers need not ask
    // started() first.
    second.counters().record(UsageEvent::channelOpen);
    second.counters().fail(FailureName::playbackError);
    EXPECT_TRUE(second.counters().snapshot().events.empty());
    EXPECT_TRUE(second.counters().snapshot().failures.empty());
    bool heard = false;
    second.sendNow([&](const SendOutcome& outcome) { heard = outcome == SendOutcome::unavailable(); });
    EXPECT_TRUE(heard) << "a hub that did not start answers at once";
    // Two starts on the same folder add up to one counted launch.
    EXPECT_EQ(first.counters().snapshot().events.at("app-launch").count, 1);
}

// A previous session that ended uncleanly, as the marker left it.
void leaveUncleanSession(const fs::path& support, const std::string& appVersion) {
    DiagMarker::Session session;
    session.id = "5B0D6C1E-2A41-4E5F-9A3B-7C8D9E0F1A2B";
    // From startedAt to aliveAt is 3600 - 3000 = 600 seconds, which falls in the under-1h bucket.
    // Measured up to t0 it would be a full hour and no longer in that bucket.
    session.startedAt = t0 - 3600;
    session.aliveAt = t0 - 3000;
    session.clean = false;
    session.appVersion = appVersion;
    session.appBuild = "400";
    // The callers create the diagnostics folder beforehand. A failed ASSERT here returns from this
    // helper only, not from the test that called it.
    ASSERT_TRUE(DiagMarker::write(session.document(), support / "diagnostics" / DiagMarker::sessionFile, {}, false));
}

TEST(DiagnosticsHub, UncleanSessionIsSpooledBeforeTheTransportStarts) {
    const fs::path support = test::freshFolder("diag-hub");
    fs::create_directories(support / "diagnostics");
    leaveUncleanSession(support, "2.2.0");
    DiagnosticsHub hub(hubConfig(support, 1, true));
    ASSERT_TRUE(std::holds_alternative<DiagMarker::Started>(hub.start(false, false)));
    // Read straight after start with no waiting, so the report must have been stored before start
    // returned.
    auto items = hub.outbox().items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "unclean-5B0D6C1E-2A41-4E5F-9A3B-7C8D9E0F1A2B");
    EXPECT_EQ(items[0].meta.reason, DiagReason::uncleanExit);
    std::ifstream in(items[0].bodyURL);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto bundle = DiagnosticsBundle::decode(body, {});
    ASSERT_TRUE(bundle);
    // Version and build are those of the session that ended, not the 2.3.1 and 412 of the hub now
    // running. The system version comes from the running hub's identity, as the marker written
    // above sets none.
    EXPECT_EQ(bundle->appVersion(), "2.2.0");
    EXPECT_EQ(bundle->appBuild(), "400");
    EXPECT_EQ(bundle->osVersion(), "6.1.0");
    EXPECT_EQ(bundle->sessionLength(), SessionLength::under1Hour);
    EXPECT_EQ(hub.counters().snapshot().events.at("app-launch").count, 1);
}

// The stored version breaks the identity rules: no report, the refusal
// counted on disk at once although counting was still off, and counting
// left as the start sets it.
// The marker's ledger of dealt-with sessions, as text.
std::string DiagnosticsFiles(const fs::path& support) {
    // A ledger that does not exist reads as an empty string, so the search in the test simply
    // fails.
    std::ifstream in(support / "diagnostics" / DiagMarker::ledgerFile);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DiagnosticsHub, RefusedAutomaticReportIsCountedOnDisk) {
    const fs::path support = test::freshFolder("diag-hub");
    fs::create_directories(support / "diagnostics");
    // The exclamation mark is what breaks the rule; a version with a space, such as "2.3.1
    // (beta_2)", passes validation.
    leaveUncleanSession(support, "2.1 beta!");
    DiagnosticsHub hub(hubConfig(support, 1, true));
    ASSERT_TRUE(std::holds_alternative<DiagMarker::Started>(hub.start(false, false)));
    EXPECT_TRUE(hub.outbox().items().empty());
    // Loads the file itself rather than asking hub.counters(), because a count held only in memory
    // would be lost if this session crashed too.
    auto onDisk = UsageCounters::load(hub.paths().usage());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->failures.at("diagnostics-blocked"), 1);
    EXPECT_TRUE(hub.counters().enabled());
    // The session counts as dealt with: the next launch offers it no more.
    const std::string ledger = DiagnosticsFiles(support);
    EXPECT_NE(ledger.find("5B0D6C1E-2A41-4E5F-9A3B-7C8D9E0F1A2B"), std::string::npos);
}

TEST(DiagnosticsHub, ReportOnRequestIsDelivered) {
    RecordingListener listener(test::createdReply(R"({"code":"ABCD2345"})"));
    const fs::path support = test::freshFolder("diag-hub");
    // Consent is false here: it governs automatic reports, and one the user asks for is sent all
    // the same.
    auto hub = std::make_unique<DiagnosticsHub>(hubConfig(support, listener.port, false));
    bool early = false;
    hub->sendNow([&](const SendOutcome& outcome) { early = outcome == SendOutcome::unavailable(); });
    EXPECT_TRUE(early) << "before start the completion hears unavailable at once";
    ASSERT_TRUE(std::holds_alternative<DiagMarker::Started>(hub->start(false, true)));
    test::ToldOutcomes heard;
    hub->sendNow([&](const SendOutcome& outcome) { heard.add("request", outcome); });
    // Delivery ends after sendNow has returned, so the test waits for the outcome instead of
    // reading a flag as it does for the immediate answer above.
    auto outcomes = heard.waitFor(1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].second, SendOutcome::delivered("ABCD2345"));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_NE(listener.requests()[0].find("X-Diag-Reason: user-request"), std::string::npos);
    // The code from the server's reply is also kept by the hub, so it can be looked up after the
    // completion has run.
    EXPECT_EQ(hub->codes().load().last->code, "ABCD2345");
    EXPECT_TRUE(hub->outbox().items().empty());
    // Counted on the transport's queue once the waiter has been told.
    hub->transport().invalidate(false);
    EXPECT_EQ(hub->counters().snapshot().events.at("diagnostics-sent").count, 1);
}

}  // namespace
}  // namespace orlen
