/*
 * Runs the application's diagnostics start-up against a fake hub and checks when a hub is asked
 * for, what it is configured with and what gets logged. The fixture wires an in-memory settings
 * store, a notification center and a maker into the object under test. The maker notes each
 * configuration it is handed, and its hubs write what they are told into one list of strings, so a
 * test compares whole sequences, order included. A test sets the maker's answer with `wire` before
 * `start`, since the answer is copied into the hub when it is made.
 */
#include <gtest/gtest.h>

#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "Diagnostics/DiagnosticsSettings.hpp"
#include "OrlenDiagnosticsVerify/DiagnosticsVerify.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// Plays both the hub and its counters, so lifecycle calls and counted events land in the same list
// and their relative order can be checked. The list is borrowed and must outlive the hub.
struct FakeHub : AppDiagnosticsHub, UsageCounting {
    DiagStart outcome;
    std::vector<std::string>& calls;
    FakeHub(DiagStart o, std::vector<std::string>& c) : outcome(o), calls(c) {}
    DiagStart start(bool stopBefore, bool activate) override {
        // With stopBefore false and activate true this logs "start keep transport", the entry the
        // tests below expect.
        calls.push_back(std::string("start ") + (stopBefore ? "stop" : "keep") + (activate ? " transport" : ""));
        return outcome;
    }
    void markClean() override { calls.push_back("flush and clean"); }
    void heartbeat() override { calls.push_back("heartbeat"); }
    void automaticReportsTurnedOff() override { calls.push_back("automatic reports off"); }
    UsageCounting& counting() override { return *this; }
    DiagnosticsHub* engine() override { return nullptr; }
    void record(UsageEvent event) override { calls.push_back("record " + std::string(event.rawValue())); }
    void fail(FailureName name) override { calls.push_back("fail " + std::string(name.rawValue())); }
    // These two leave no entry, so they cannot upset a test that compares the complete list.
    void start(UsageEvent) override {}
    void stop(UsageEvent) override {}
};

// Makes fake hubs that answer `outcome`; none before `wire`.
struct Maker : DiagnosticsHubMaker {
    std::optional<DiagStart> outcome;
    std::vector<std::string>& calls;
    std::vector<DiagnosticsHubConfig>& configs;
    Maker(std::vector<std::string>& c, std::vector<DiagnosticsHubConfig>& k) : calls(c), configs(k) {}
    std::unique_ptr<AppDiagnosticsHub> make(const DiagnosticsHubConfig& c, bool, const std::vector<std::string>&) override {
        // Noted before the outcome is looked at, so an attempt that yields no hub still counts in
        // `configs`.
        configs.push_back(c);
        if (!outcome) return nullptr;
        return std::make_unique<FakeHub>(*outcome, calls);
    }
};

// Member order matters: `maker` keeps references to `calls` and `configs`, and `diagnostics` is
// built from `maker` and `center`. Members are destroyed in reverse, so `diagnostics` goes first,
// while everything it was given still exists.
struct DiagnosticsFixture : ::testing::Test {
    std::vector<std::string> calls, lines;
    std::vector<DiagnosticsHubConfig> configs;
    Defaults defaults{"diag", test::freshFolder("defaults"), Defaults::Mode::Memory};
    const std::filesystem::path support = test::freshFolder("diag-support");
    NotificationCenter center;
    Maker maker{calls, configs};
    const OrlenDiagnosticsApp::Build build{"2.3.1", "412"};
    OrlenDiagnosticsApp diagnostics{maker, center};
    void SetUp() override {
        // The lambda captures nothing, and the fixture travels as the `self` pointer instead.
        Log::setSink([](std::string_view l, void* self) { static_cast<DiagnosticsFixture*>(self)->lines.emplace_back(l); }, this);
    }
    // The sink holds a raw pointer to this fixture, so it is cleared before the fixture goes away;
    // a later log line would otherwise write into a destroyed object.
    void TearDown() override { Log::setSink(nullptr, nullptr); }
    void wire(DiagStart outcome) { maker.outcome = outcome; }
};

using OrlenDiagnosticsAppTest = DiagnosticsFixture;

TEST_F(OrlenDiagnosticsAppTest, StaysOffSilently) {
    wire(DiagStart::started);
    // Each row departs from an ordinary launch in one respect only, so a failure points at that
    // one condition. The maker is wired to succeed, which means the refusal has to come from the
    // row itself.
    struct Row {
        const char* name;
        std::optional<std::string> bundle;
        EnvMap env;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"another bundle identifier", "com.example.other", {}, {"orlen-player"}},
        {"no bundle identifier", std::nullopt, {}, {"orlen-player"}},
        {"verify variable", kBundleIdentifier, {{"ORLEN_VERIFY_HEADLESS", "1"}}, {"orlen-player"}},
        {"probe variable", kBundleIdentifier, {{"ORLEN_PROBE_TVMODE", "1"}}, {"orlen-player"}},
        {"command-line run", kBundleIdentifier, {}, {"orlen-player", "--whatever"}},
    };
    for (auto& row : rows) {
        diagnostics.start(row.bundle, build, row.env, DiagnosticsVerify::read(row.env).testInstance, row.args, defaults,
                          support);
        EXPECT_FALSE(diagnostics.running()) << row.name;
        EXPECT_EQ(diagnostics.counting(), nullptr) << row.name;
    }
    // These launches leave no log line either, unlike the refusals in the next test, which each
    // give a reason.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(OrlenDiagnosticsAppTest, NotStartedOutcomesAreLogged) {
    // Nothing is wired yet, so the maker returns null and the reason logged is "unavailable".
    diagnostics.start(std::string(kBundleIdentifier), build, {}, false, {"orlen-player"}, defaults, support);
    wire(DiagStart::secondInstance);
    // The failed first attempt does not block this one: the same object asks the maker again and
    // now gets a hub that answers secondInstance.
    diagnostics.start(std::string(kBundleIdentifier), build, {}, false, {"orlen-player"}, defaults, support);
    EXPECT_FALSE(diagnostics.running());
    EXPECT_EQ(lines, (std::vector<std::string>{"ORLEN_DIAG: not started (unavailable)",
                                               "ORLEN_DIAG: not started (secondInstance)"}));
    // The quit notice must not reach a hub that refused to start. The list therefore holds just
    // the second attempt's start, as the first attempt had no hub to call.
    center.post("NSApplicationWillTerminateNotification");
    EXPECT_EQ(calls, std::vector<std::string>{"start keep transport"}) << "a hub that did not start got marks";
    EXPECT_EQ(configs.size(), 2u) << "no hub was asked for";
}

TEST_F(OrlenDiagnosticsAppTest, StartedSessionMarksCleanOnOrderlyQuit) {
    wire(DiagStart::started);
    diagnostics.start(std::string(kBundleIdentifier), build, {}, false, {"orlen-player"}, defaults, support);
    // Repeated on purpose: while a session is running, another start has to leave it alone.
    diagnostics.start(std::string(kBundleIdentifier), build, {}, false, {"orlen-player"}, defaults, support);
    ASSERT_TRUE(diagnostics.running());
    ASSERT_EQ(configs.size(), 1u) << "a second start made another hub";
    // A reference into the vector, valid only while no further configuration is added, so this
    // test must not cause another hub to be made after this point.
    auto& c = configs[0];
    EXPECT_EQ(c.sessionIdentifier, "com.marivone.orlen.diagnostics");
    EXPECT_EQ(c.backoff, (std::vector<double>{5.0, 30.0}));
    EXPECT_EQ(c.resourceTimeout, 86400.0);
    EXPECT_EQ(c.supportDir, support);
    EXPECT_TRUE(c.endpoint.isProduction);
    EXPECT_EQ(c.endpoint.url, DiagEndpoint::defaultFeedbackBaseURL() + "/diagnostics");
    EXPECT_EQ(c.productionURL, c.endpoint.url);
    EXPECT_EQ(c.identity.appVersion, "2.3.1");
    EXPECT_EQ(c.identity.appBuild, "412");
    EXPECT_EQ(c.identity, DiagIdentity::current("2.3.1", "412"));
    EXPECT_EQ(c.sabotage, DiagSabotage{}) << "the application turned a fault switch on";
    // The running hub's counters take the application's counts.
    ASSERT_NE(diagnostics.counting(), nullptr);
    diagnostics.counting()->record(UsageEvent::settingsOpen);
    center.post("NSApplicationWillTerminateNotification");
    // The count comes before the clean mark, and comparing the full list also catches a repeated
    // start or mark.
    EXPECT_EQ(calls, (std::vector<std::string>{"start keep transport", "record settings-open", "flush and clean"}));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(c.uploader.filename(), "orlen-diag-upload");
    EXPECT_EQ(c.uploader.parent_path().filename(), "orlen-player");

    // The hub asks afresh each time. Consent is never presumed: a missing
    // key, or one that is not a Boolean, reads as off.
    // Turning automatic reports off (or storing what reads as off) reaches
    // the hub; turning them on does not.
    calls.clear();
    EXPECT_FALSE(c.autoReportOn());
    defaults.set(DiagnosticsSettings::autoReport.key(), true);
    EXPECT_TRUE(c.autoReportOn());
    EXPECT_TRUE(calls.empty());
    // A string is not a Boolean, so this reads as off and tells the hub, giving the first of the
    // two entries expected below.
    defaults.set(DiagnosticsSettings::autoReport.key(), "yes");
    EXPECT_FALSE(c.autoReportOn());
    // The setting already read as off, yet storing false notifies again. That is the second entry:
    // notices follow each store that reads as off, not a change from on to off.
    defaults.set(DiagnosticsSettings::autoReport.key(), false);
    EXPECT_FALSE(c.autoReportOn());
    EXPECT_EQ(calls, (std::vector<std::string>{"automatic reports off", "automatic reports off"}));
}

// The address comes from the feedback service's base address setting, and
// the diagnostics address setting takes its place; only https, or plain
// http on this machine for the latter, is taken.
TEST_F(OrlenDiagnosticsAppTest, ProductionAddressFromTheSettings) {
    struct Row {
        const char* name;
        std::optional<std::string> base, endpoint;
        std::optional<std::string> url;  // none: diagnostics stay off
    };
    const Row rows[] = {
        {"build default", std::nullopt, std::nullopt, DiagEndpoint::defaultFeedbackBaseURL() + "/diagnostics"},
        {"base setting", "https://fb.example.test/", std::nullopt, "https://fb.example.test/diagnostics"},
        {"base over http", "http://fb.example.test", std::nullopt, std::nullopt},
        {"base in capitals", "HTTPS://fb.example.test", std::nullopt, std::nullopt},
        {"endpoint overrides", "https://fb.example.test", "https://other.example.test/d", "https://other.example.test/d"},
        {"loopback endpoint", std::nullopt, "http://127.0.0.1:8080/diagnostics", "http://127.0.0.1:8080/diagnostics"},
        {"plain http elsewhere", std::nullopt, "http://fb.example.test/diagnostics", std::nullopt},
    };
    for (const auto& row : rows) {
        // A new store for each row keeps one row's settings from leaking into the next; an absent
        // value leaves its key unset.
        Defaults store{"diag-url", test::freshFolder("defaults"), Defaults::Mode::Memory};
        if (row.base) store.set("orlen.feedback.baseURL", *row.base);
        if (row.endpoint) store.set("orlen.diagnostics.endpoint", *row.endpoint);
        auto url = OrlenDiagnosticsApp::productionURL(store);
        EXPECT_EQ(url ? std::optional(*url) : std::nullopt, row.url) << row.name;
        auto endpoint = OrlenDiagnosticsApp::productionEndpoint(std::string(kBundleIdentifier), store);
        // The endpoint must exist exactly when the address does, so a refused address cannot still
        // yield somewhere to send to.
        EXPECT_EQ(endpoint.has_value(), row.url.has_value()) << row.name;
        if (endpoint) { EXPECT_TRUE(DiagEndpoint::isAllowed(endpoint->url, *url)) << row.name; }
    }

    // A refused address keeps diagnostics off and says why.
    wire(DiagStart::started);
    defaults.set("orlen.feedback.baseURL", "http://fb.example.test");
    diagnostics.start(std::string(kBundleIdentifier), build, {}, false, {"orlen-player"}, defaults, support);
    EXPECT_FALSE(diagnostics.running());
    // The address is judged before the maker is asked, so not even a configuration is recorded,
    // although the wired hub would have started.
    EXPECT_TRUE(configs.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ORLEN_DIAG: not started (the feedback service's address (orlen.feedback.baseURL) is not an https address)");
}

}  // namespace
}  // namespace orlen
