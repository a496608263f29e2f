#include <gtest/gtest.h>

#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

struct FakeHub : DiagnosticsHub {
    DiagStart outcome;
    std::vector<std::string>& calls;
    FakeHub(DiagStart o, std::vector<std::string>& c) : outcome(o), calls(c) {}
    DiagStart start(bool stopBefore, bool activate) override {
        calls.push_back(std::string("start ") + (stopBefore ? "stop" : "keep") + (activate ? " transport" : ""));
        return outcome;
    }
    void flushUsageCounters() override { calls.push_back("flush"); }
    void markClean(double) override { calls.push_back("clean"); }
    void heartbeat(double) override { calls.push_back("heartbeat"); }
};

struct Fixture : ::testing::Test {
    std::vector<std::string> calls, lines;
    std::vector<DiagnosticsHubConfig> configs;
    Defaults defaults{"diag", test::freshFolder("defaults"), Defaults::Mode::Memory};
    void SetUp() override {
        Log::setSink([](std::string_view l, void* self) { static_cast<Fixture*>(self)->lines.emplace_back(l); }, this);
    }
    void TearDown() override {
        Log::setSink(nullptr, nullptr);
        OrlenDiagnosticsApp::stopForTests();
        DiagnosticsHub::maker() = nullptr;
    }
    void wire(DiagStart outcome) {
        DiagnosticsHub::maker() = [this, outcome](const DiagnosticsHubConfig& c, const auto&, const auto&) {
            configs.push_back(c);
            return std::make_unique<FakeHub>(outcome, calls);
        };
    }
};

using OrlenDiagnosticsAppTest = Fixture;

TEST_F(OrlenDiagnosticsAppTest, StaysOffSilently) {
    wire(DiagStart::started);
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
        OrlenDiagnosticsApp::start(row.bundle, row.env, row.args, defaults);
        EXPECT_FALSE(OrlenDiagnosticsApp::running()) << row.name;
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(OrlenDiagnosticsAppTest, NotStartedOutcomesAreLogged) {
    OrlenDiagnosticsApp::start(std::string(kBundleIdentifier), {}, {"orlen-player"}, defaults);
    wire(DiagStart::secondInstance);
    OrlenDiagnosticsApp::start(std::string(kBundleIdentifier), {}, {"orlen-player"}, defaults);
    EXPECT_FALSE(OrlenDiagnosticsApp::running());
    EXPECT_EQ(lines, (std::vector<std::string>{"ORLEN_DIAG: not started (unavailable)",
                                               "ORLEN_DIAG: not started (secondInstance)"}));
    NotificationCenter::shared().post("NSApplicationWillTerminateNotification");
    EXPECT_EQ(calls, std::vector<std::string>{"start keep transport"}) << "a hub that did not start got marks";
}

TEST_F(OrlenDiagnosticsAppTest, StartedSessionMarksCleanOnOrderlyQuit) {
    wire(DiagStart::started);
    OrlenDiagnosticsApp::start(std::string(kBundleIdentifier), {}, {"orlen-player"}, defaults);
    OrlenDiagnosticsApp::start(std::string(kBundleIdentifier), {}, {"orlen-player"}, defaults);
    ASSERT_TRUE(OrlenDiagnosticsApp::running());
    ASSERT_EQ(configs.size(), 1u) << "a second start made another hub";
    auto& c = configs[0];
    EXPECT_EQ(c.sessionIdentifier, "com.marivone.orlen.diagnostics");
    EXPECT_EQ(c.backoff, (std::vector<double>{5.0, 30.0}));
    EXPECT_EQ(c.resourceTimeout, 86400.0);
    EXPECT_TRUE(c.endpoint.isProduction);
    NotificationCenter::shared().post("NSApplicationWillTerminateNotification");
    EXPECT_EQ(calls, (std::vector<std::string>{"start keep transport", "flush", "clean"}));
    EXPECT_TRUE(lines.empty());

    // The hub asks afresh each time.
    EXPECT_TRUE(c.autoReportOn());
    defaults.set(OrlenDiagnosticsApp::autoReportKey, false);
    EXPECT_FALSE(c.autoReportOn());
    defaults.set(OrlenDiagnosticsApp::autoReportKey, "no");
    EXPECT_TRUE(c.autoReportOn());
}

}  // namespace
}  // namespace orlen
