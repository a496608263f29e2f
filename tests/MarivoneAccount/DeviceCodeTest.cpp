// Signing in with a device code against the fake service's
// "/native/device/start" and "/native/device/token", polls driven by a manual
// time line: the timing rules, the status table as one list of scripted
// conversations, superseding, cancelling and signing out while polling.
#include "MarivoneAccount/MarivoneDeviceCodeRules.hpp"
#include "MarivoneAccount/MarivoneDeviceCodeSignIn.hpp"
#include "SignInFixture.hpp"
#include "Platform/Timeline.hpp"

namespace orlen::accounttest {
namespace {

using test::FakeReply;
using test::FakeRequest;

using marivone::DeviceCode;
using marivone::MarivoneDeviceCodeRules;
using marivone::MarivoneDeviceCodeSignIn;
using Rules = marivone::MarivoneDeviceCodeRules;

TEST(DeviceCodeRules, RequestLimitsWaitsAndRetryAfter) {
    for (auto [every, limit] : std::vector<std::pair<double, double>>{{3, 12}, {5, 20}, {7.5, 30}, {20, 30}})
        EXPECT_EQ(Rules::tokenRequestLimit(every), limit) << every;

    struct Header {
        std::optional<std::string> text;
        std::optional<double> seconds;
    };
    const std::vector<Header> headers = {
        {"120", 120.0}, {"1", 1.0},          {"2.5", 2.5},          {" 5", std::nullopt},
        {"5 ", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt}, {"5s", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& h : headers) EXPECT_EQ(Rules::retryAfter(h.text), h.seconds) << h.text.value_or("(none)");

    EXPECT_EQ(Rules::slowDownWait(120, 5), 60);
    EXPECT_EQ(Rules::slowDownWait(1, 5), 5);
    EXPECT_EQ(Rules::slowDownWait(std::nullopt, 5), 10);
    EXPECT_EQ(Rules::slowDownWait(std::nullopt, 40), 60);

    const std::vector<double> backOff = {10, 20, 40, 60, 60, 60, 60, 60, 60, 60, 60, 60};
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(Rules::transportWait(n, 5, 0), backOff[n - 1]) << n;
        EXPECT_EQ(Rules::transportWait(n, 5, 0.75), backOff[n - 1] + 0.75) << n;
    }

    EXPECT_EQ(Rules::nextPollDelay(5, 100), 5);
    EXPECT_EQ(Rules::nextPollDelay(5, 2), 2);
    EXPECT_EQ(Rules::nextPollDelay(5, 0.2), 0.5);
    EXPECT_EQ(Rules::nextPollDelay(5, -30), 0.5);
    EXPECT_EQ(Rules::nextPollDelay(0.1, 100), 0.5);

    EXPECT_EQ(Rules::interval(nlohmann::json{{"interval", 1}}), 3);
    EXPECT_EQ(Rules::interval(nlohmann::json{{"interval", "7"}}), 5);
    EXPECT_EQ(Rules::interval(nlohmann::json::object()), 5);
    EXPECT_EQ(Rules::life(nlohmann::json{{"expires_in", 0}}), 0);
    EXPECT_EQ(Rules::life(nlohmann::json::object()), 600);
}

TEST(DeviceCodeRules, OnlyAnHttpsAddressIsOfferedForOpening) {
    struct Case {
        const char* url;
        bool opens;
    };
    for (auto c : std::vector<Case>{{"https://example.com/device", true},
                                    {"HTTPS://example.com/device", true},
                                    {"http://example.com/device", false},
                                    {"javascript:alert(1)", false},
                                    {"file:///etc/passwd", false},
                                    {"https://user@evil.example/device", false},
                                    {"", false}}) {
        DeviceCode code{"ABCD", c.url, 0, 5};
        EXPECT_EQ(code.openableURL().has_value(), c.opens) << c.url;
    }
}

constexpr const char* kDeviceCode = "dev-123";

// A transport failure: bytes that are no HTTP answer.
FakeReply broken() { return FakeReply{200, {}, {}, 0, false, std::string("NOT HTTP AT ALL\r\n\r\n")}; }
FakeReply status(int code, std::vector<std::pair<std::string, std::string>> headers = {}) {
    return FakeReply::withStatus(code, std::move(headers));
}

struct DeviceRig {
    explicit DeviceRig(bool open = true)
        : account(defaults, center, {.hub = service.origin(), .open = open, .clock = clock, .timeline = timeline}) {
        service.addAccount(kEmail, "sync-ana");
        account.kit.configure("orlen-player", "orlen");
        drainMain();
        // The keyring's hourly hand-off waits on the same time line.
        idle = timeline->waiting();
    }
    marivone::MarivonePro& kit() { return account.kit; }
    bool pollWaiting() { return timeline->waiting() > idle; }

    void start(nlohmann::json reply, int code = 200) {
        start(FakeReply::json(reply.dump(), code));
    }
    void start(FakeReply reply) { service.service().route("/native/device/start", std::move(reply)); }
    void tokens(std::vector<FakeReply> replies) { service.service().script("/native/device/token", std::move(replies)); }
    FakeReply signedIn() {
        return FakeReply::json(nlohmann::json{{"account_token", service.tokenFor(kEmail, kNow + 3600, kNow)},
                                              {"email", kEmail},
                                              {"sync_token", "sync-ana"}}
                                   .dump());
    }

    void begin() {
        kit().deviceCode().signInWithDeviceCode(
            "Living room", [this](const DeviceCode& code) { codes.push_back(code); }, answer.completion());
    }
    std::size_t tokenRequests() {
        std::size_t n = 0;
        for (const auto& request : service.requests()) n += request.path == "/native/device/token";
        return n;
    }
    // Runs the conversation to its end: each wait the flow scheduled, in order.
    std::vector<double> run(int limit = 40) {
        std::vector<double> waits;
        while (limit-- > 0) {
            if (!MainQueue::runUntil([&] { return answer.calls > 0 || pollWaiting(); }, 30)) break;
            if (answer.calls > 0) break;
            double due = timeline->nextDue().value_or(0);
            waits.push_back(due);
            timeline->advance(due);
        }
        drainMain();
        return waits;
    }

    test::FakeAccountService service;
    NotificationCenter center;
    Defaults defaults{"account-test", test::freshFolder("account-prefs"), Defaults::Mode::Memory};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow, 100.0);
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>(kNow, 100.0);
    test::TestAccount account;
    SignInAnswer answer;
    std::vector<DeviceCode> codes;
    std::size_t idle = 0;
};

nlohmann::json startReply(std::optional<double> interval, std::optional<double> life) {
    nlohmann::json reply = {{"device_code", kDeviceCode},
                            {"user_code", "WXYZ-1234"},
                            {"verification_url", "https://example.com/device"}};
    if (interval) reply["interval"] = *interval;
    if (life) reply["expires_in"] = *life;
    return reply;
}

TEST(DeviceCodeSignIn, TheStatusTableAsScriptedConversations) {
    const double some = 5000;
    // A wait, and whether up to a second of jitter rides on it.
    struct Wait {
        double seconds;
        bool jitter = false;
    };
    auto j = [](double seconds) { return Wait{seconds, true}; };
    const Wait backOff12[] = {j(10), j(20), j(40), j(60), j(60), j(60), j(60), j(60), j(60), j(60), j(60), j(60)};
    const std::vector<Wait> twelve(std::begin(backOff12), std::end(backOff12));
    auto then = [](std::vector<Wait> a, const std::vector<Wait>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        nlohmann::json start;
        int startStatus;
        std::vector<std::string> script;  // see reply() below
        std::vector<Wait> waits;
        std::optional<std::string> error;  // none: signed in
        double interval;
    };
    // "428", "410", "200", "200-empty", "403", "503", "429:<Retry-After>",
    // "429", "x" (a transport failure), "x12" (twelve of them).
    std::vector<Case> cases = {
        {"interval 1 polls 3 s apart", startReply(1, some), 200, {"428", "428", "200"}, {{3}, {3}}, std::nullopt, 3},
        {"no interval polls 5 s apart, a 500 start still starts", startReply(std::nullopt, std::nullopt), 500,
         {"428", "200"}, {{5}}, std::nullopt, 5},
        {"expiry 0: no token request", startReply(5, 0), 200, {}, {}, MarivoneDeviceCodeSignIn::expiredLine, 5},
        {"the deadline cuts the last wait, never below 0.5 s", startReply(5, 7), 200, {"428", "428"}, {{5}, {2}},
         MarivoneDeviceCodeSignIn::expiredLine, 5},
        {"the floor after the deadline", startReply(5, 5.2), 200, {"428", "428"}, {{5}, {0.5}},
         MarivoneDeviceCodeSignIn::expiredLine, 5},
        {"Retry-After 120, 1, none, then 428", startReply(5, some), 200,
         {"429:120", "429:1", "429", "428", "410"}, {{60}, {5}, {10}, {5}}, MarivoneDeviceCodeSignIn::expiredLine, 5},
        {"a Retry-After date counts as absent", startReply(5, some), 200,
         {"429:Wed, 21 Oct 2015 07:28:00 GMT", "200"}, {{10}}, std::nullopt, 5},
        {"twelve transport failures keep polling", startReply(5, some), 200, {"x12", "200"}, twelve,
         std::nullopt, 5},
        {"the thirteenth ends it", startReply(5, some), 200, {"x12", "x"}, twelve,
         MarivoneDeviceCodeSignIn::unreachableLine, 5},
        {"a 428 between starts the count afresh", startReply(5, some), 200, {"x", "x", "428", "x12", "200"},
         then({j(10), j(20), {5}}, twelve), std::nullopt, 5},
        {"200 with an empty token", startReply(5, some), 200, {"200-empty"}, {},
         MarivoneDeviceCodeSignIn::noTokenLine, 5},
        {"403 says why", startReply(5, some), 200, {"403"}, {}, "access_denied: the user declined", 5},
        {"503 without a body", startReply(5, some), 200, {"503"}, {}, "The account service answered 503", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceRig rig;
        std::vector<FakeReply> replies;
        for (const auto& step : c.script) {
            if (step == "x12") {
                for (int i = 0; i < 12; ++i) replies.push_back(broken());
            } else if (step == "x") {
                replies.push_back(broken());
            } else if (step == "200") {
                replies.push_back(rig.signedIn());
            } else if (step == "200-empty") {
                replies.push_back(FakeReply::json(R"({"account_token":""})"));
            } else if (step == "403") {
                replies.push_back(FakeReply::json(R"({"error":"access_denied: the user declined"})", 403));
            } else if (step.starts_with("429:")) {
                replies.push_back(status(429, {{"Retry-After", step.substr(4)}}));
            } else {
                replies.push_back(status(std::stoi(step)));
            }
        }
        rig.start(c.start, c.startStatus);
        if (!replies.empty()) rig.tokens(replies);
        rig.begin();
        auto waits = rig.run();
        ASSERT_EQ(rig.answer.calls, 1);
        EXPECT_TRUE(rig.answer.onMain);
        ASSERT_EQ(rig.codes.size(), 1u) << "onCode once, before the completion";
        EXPECT_EQ(rig.codes[0].userCode, "WXYZ-1234");
        EXPECT_EQ(rig.codes[0].interval, c.interval);
        EXPECT_EQ(rig.codes[0].expiresAt, kNow + MarivoneDeviceCodeRules::life(c.start));
        EXPECT_EQ(rig.tokenRequests(), replies.size()) << "one token request per scripted reply";
        ASSERT_EQ(waits.size(), c.waits.size());
        for (size_t i = 0; i < waits.size(); ++i) {
            if (c.waits[i].jitter) {
                EXPECT_GE(waits[i], c.waits[i].seconds) << i;
                EXPECT_LT(waits[i], c.waits[i].seconds + 1) << i;
            } else {
                EXPECT_DOUBLE_EQ(waits[i], c.waits[i].seconds) << i;
            }
        }
        EXPECT_EQ(rig.answer.error, c.error);
        EXPECT_EQ(rig.answer.token.has_value(), !c.error);
        EXPECT_EQ(rig.kit().signedIn(), !c.error);
    }
}

TEST(DeviceCodeSignIn, TheRequestsCarryTheCodeTheAppAndTheLabelAndTheFirstPollGoesAtOnce) {
    DeviceRig rig;
    rig.start(startReply(5, 600));
    rig.tokens({rig.signedIn()});
    rig.begin();
    auto waits = rig.run();
    EXPECT_TRUE(waits.empty());
    auto requests = rig.service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"app", "orlen-player"}, {"device_label", "Living room"}}));
    EXPECT_EQ(nlohmann::json::parse(requests[1].body),
              (nlohmann::json{{"device_code", kDeviceCode}, {"app", "orlen-player"}}));
    EXPECT_EQ(requests[1].header("content-type"), "application/json");
    EXPECT_EQ(rig.answer.token, rig.kit().token());
}

TEST(DeviceCodeSignIn, AnUnusableStartReplyFails) {
    for (auto body : {std::string("not json"), std::string(R"({"device_code":"d","user_code":"u"})"),
                      std::string(R"({"device_code":"d","user_code":1,"verification_url":"https://x"})")}) {
        DeviceRig rig;
        rig.start(FakeReply::json(body));
        rig.begin();
        rig.run();
        EXPECT_EQ(rig.answer.error, MarivoneDeviceCodeSignIn::startFailedLine) << body;
        EXPECT_TRUE(rig.codes.empty());
    }
}

TEST(DeviceCodeSignIn, ASecondAttemptSilencesTheFirst) {
    DeviceRig rig;
    rig.start(startReply(5, 600));
    rig.tokens({status(428)});
    rig.begin();
    ASSERT_TRUE(MainQueue::runUntil([&] { return rig.pollWaiting(); }, 30));
    SignInAnswer second;
    std::vector<DeviceCode> secondCodes;
    rig.kit().deviceCode().signInWithDeviceCode(
        "Living room", [&](const DeviceCode& code) { secondCodes.push_back(code); }, second.completion());
    rig.tokens({rig.signedIn()});
    ASSERT_TRUE(second.wait());
    EXPECT_TRUE(second.token);
    rig.timeline->advance(600);
    drainMain();
    EXPECT_EQ(rig.answer.calls, 0) << "the first attempt never answers";
    EXPECT_EQ(rig.codes.size(), 1u);
    EXPECT_EQ(secondCodes.size(), 1u);
}

TEST(DeviceCodeSignIn, CancelOrSignOutWhilePollingStoresNothingAndAnswersNothing) {
    for (bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "sign-out" : "cancel");
        DeviceRig rig;
        rig.start(startReply(5, 600));
        rig.tokens({status(428)});
        rig.begin();
        ASSERT_TRUE(MainQueue::runUntil([&] { return !rig.codes.empty() && rig.pollWaiting(); }, 30));
        if (signOut) rig.account.signOut();
        else rig.kit().deviceCode().cancelDeviceCodeSignIn();
        // The code is approved after all.
        rig.tokens({rig.signedIn()});
        rig.timeline->advance(5);
        drainMain();
        EXPECT_EQ(rig.tokenRequests(), 1u) << "the abandoned attempt polls no more";
        EXPECT_EQ(rig.answer.calls, 0);
        EXPECT_FALSE(rig.kit().signedIn());
    }
}

TEST(DeviceCodeSignIn, ApprovedAfterANewerSignInStoresNothing) {
    DeviceRig rig;
    rig.start(startReply(5, 600));
    rig.tokens({status(428)});
    rig.begin();
    ASSERT_TRUE(MainQueue::runUntil([&] { return rig.pollWaiting(); }, 30));
    // Another account's sign-in is stored meanwhile.
    nlohmann::json other = {{"account_token", rig.service.tokenFor("bo@example.com", kNow + 3600, kNow)},
                            {"email", "bo@example.com"}};
    ASSERT_EQ(rig.kit().storeSignIn(other, std::nullopt), marivone::MarivonePro::Stored::stored);
    rig.tokens({rig.signedIn()});
    rig.run();
    ASSERT_EQ(rig.answer.calls, 1);
    EXPECT_EQ(rig.answer.token, std::nullopt);
    EXPECT_EQ(rig.answer.error, std::nullopt);
    EXPECT_EQ(rig.kit().email(), "bo@example.com");
}

TEST(DeviceCodeSignIn, UnconfiguredOrShutSendsNothing) {
    {
        DeviceRig rig;
        rig.kit().restoreConfiguration({});
        rig.begin();
        ASSERT_TRUE(rig.answer.wait());
        EXPECT_EQ(rig.answer.error, MarivoneDeviceCodeSignIn::notConfiguredLine);
        EXPECT_EQ(rig.service.requests().size(), 0u);
    }
    DeviceRig shut(false);
    KitLog log;
    shut.begin();
    ASSERT_TRUE(shut.answer.wait());
    EXPECT_EQ(shut.answer.error, marivone::MarivoneAccountGate::closedMessage);
    SignInAnswer again;
    shut.kit().deviceCode().signInWithDeviceCode("x", [](const DeviceCode&) {}, again.completion());
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(shut.service.requests().size(), 0u);
    EXPECT_EQ(shut.account.gate.refusals(), 2);
    std::size_t gateLines = 0;
    for (const auto& line : log.lines) gateLines += line.find("device-code sign-in") != std::string::npos;
    EXPECT_EQ(gateLines, 1u);
}

}  // namespace
}  // namespace orlen::accounttest
