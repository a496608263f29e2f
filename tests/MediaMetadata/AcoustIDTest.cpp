// The AcoustID client against a loopback AcoustID of the tests' own: the form
// as it arrives, the spacing of the program's lookups, retries, the pause the
// service asks for, and the decision `resolve` takes over a reply.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MediaMetadata/AcoustID.hpp"
#include "Platform/StopFlag.hpp"
#include "support/FakeService.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;

// A clock that moves only by the client's own pauses, which it records.
struct VirtualTime {
    // Wall time in seconds. Tests also move it forward by hand, to let a cooldown run out without
    // waiting.
    double t = 1'700'000'000;
    // The lengths in the order they were asked for, so a test can check the whole retry schedule.
    std::vector<double> pauses;
};

// The clients made here share one cooldown table and one pacer, as the clients of one program
// would, and talk to a service that the fixture owns. Tests of retries and cooldowns run on
// virtual time, while those of the pacer and the stop flag use the real clock.
class AcoustIDClient : public ::testing::Test {
protected:
    AcoustID::Setup setup() {
        return {*ServiceBase::parse(fake.origin()), "https://example.org/orlen", cooldown, pacer, Clock::system()};
    }
    // Replaces the clock, the pause and the throttle, so a lookup made through this client never
    // sleeps. A pause moves the virtual clock by its own length. The hooks hold a pointer to the
    // fixture, so a client must not outlive it.
    std::unique_ptr<AcoustID> client(std::string key = "k3y") {
        AcoustID::Options o;
        o.now = [this] { return time.t; };
        o.pause = [this](double s) {
            time.pauses.push_back(s);
            time.t += s;
        };
        o.throttle = [this] { ++throttled; };
        return std::make_unique<AcoustID>(std::move(key), "OrlenPlayer", "2.1", setup(), o);
    }
    // Turns the client's exception into a value, so that a test can go on and look at it; an empty
    // optional means that the call returned. Exceptions of other types are not caught and fail the
    // test.
    template <class F>
    std::optional<AcoustID::Err> failure(F call) {
        try {
            call();
            return std::nullopt;
        } catch (const AcoustID::Err& e) {
            return e;
        }
    }
    FakeService fake;
    VirtualTime time;
    ProviderCooldown cooldown;
    RequestPacer pacer{AcoustID::minInterval};
    int throttled = 0;
};

// The smallest reply that counts as an answer. A lookup gives the body back as it came, so tests
// compare with this text directly.
const std::string okReply = R"({"status":"ok","results":[]})";

// The key and fingerprint are full of characters that have a meaning in a form. "+", "&", "=" and
// "/" become percent codes, a space becomes "+", and "~.-_" stay as they are. An unescaped "&" in
// the key would start a new field.
TEST_F(AcoustIDClient, TheFormArrivesInOrderEncoded) {
    fake.route("/v2/lookup", FakeReply::json(okReply));
    auto c = client("key+&=one");
    EXPECT_EQ(c->lookup(187, "AQAB+x/y&z~.-_ 9"), okReply);
    ASSERT_EQ(fake.count(), 1u);
    const auto sent = fake.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v2/lookup");
    EXPECT_EQ(sent.body,
              "client=key%2B%26%3Done&duration=187&fingerprint=AQAB%2Bx%2Fy%26z~.-_+9&meta=recordings+sources&format=json");
    EXPECT_EQ(sent.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.header("user-agent"), "OrlenPlayer/2.1 ( https://example.org/orlen )");
    // The throttle hook runs once per request sent, and there was one.
    EXPECT_EQ(throttled, 1);

    // The same request without a client.
    const auto form = AcoustID::request(*ServiceBase::parse("https://api.example.org"), "k", 5, "é");
    // Percent encoding works on bytes, so the two UTF-8 bytes of "é" give two codes.
    EXPECT_EQ(form, (AcoustID::Request{"POST", "https://api.example.org/v2/lookup",
                                       "client=k&duration=5&fingerprint=%C3%A9&meta=recordings+sources&format=json"}));
}

// Space, tabs and line ends around the key are trimmed, which forgives a value read from a file
// with its newline; a space inside stays. A value that is empty after trimming counts as absent.
TEST(AcoustID, KeyFromTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> key;
    };
    for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"", std::nullopt}, Case{" \t\n ", std::nullopt},
                          Case{"  abc123\r\n", "abc123"}, Case{"a b", "a b"}}) {
        EnvMap env{{"OTHER", "x"}};
        if (c.value) env[AcoustID::keyEnvironment] = *c.value;
        EXPECT_EQ(AcoustID::clientKeyFromEnvironment(env), c.key) << (c.value ? *c.value : "(absent)");
        ProviderCooldown cooldown;
        RequestPacer pacer{AcoustID::minInterval};
        // Without a key there is no client: the factory returns null, and callers have to check
        // for it. No lookup is made here, so the service address is never contacted.
        auto made = AcoustID::make("OrlenPlayer", "1", env,
                                   {*ServiceBase::parse("http://127.0.0.1:9"), "c", cooldown, pacer, Clock::system()});
        EXPECT_EQ(made != nullptr, c.key.has_value());
        if (made) { EXPECT_EQ(made->clientKey(), *c.key); }
    }
    EXPECT_EQ(AcoustID::Err(AcoustID::Err::Kind::noKey, {}, 0).description(),
              "no AcoustID client key (ACOUSTID_CLIENT_KEY is not set)");
}

TEST_F(AcoustIDClient, TwoThreadsLeaveAtLeastTheIntervalApart) {
    fake.route("/v2/lookup", FakeReply::json(okReply));
    // Two clients on the program's one pacer, with the default throttle.
    AcoustID first("k", "OrlenPlayer", "1", setup());
    AcoustID second("k", "OrlenPlayer", "1", setup());
    std::thread a([&] { first.lookup(10, "A"); });
    std::thread b([&] { second.lookup(10, "B"); });
    a.join();
    b.join();
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 2u);
    // Arrivals on loopback follow the departures the pacer spaced 0.34 s
    // apart; unpaced they would come within milliseconds. The room allows for
    // a loaded machine delaying the first sender after its departure.
    EXPECT_GE(std::abs(sent[1].at - sent[0].at), AcoustID::minInterval - 0.1);
}

// A pause of 30 s is too long to sit out, so the lookup fails at once, without a pause or another
// attempt, and the key is held. The virtual clock then goes through the hold: at 10 s a lookup is
// refused before anything is sent, and at 30 s the key is free again.
TEST_F(AcoustIDClient, ALongPauseEndsTheLookupAndHoldsTheKey) {
    fake.route("/v2/lookup", FakeReply::withStatus(429, {{"Retry-After", "30"}}));
    auto c = client();
    auto first = failure([&] { c->lookup(10, "A"); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->description(), "AcoustID unreachable: HTTP 429 (throttled)");
    EXPECT_EQ(fake.count(), 1u);
    EXPECT_TRUE(time.pauses.empty());

    time.t += 10;
    auto held = failure([&] { c->lookup(10, "A"); });
    ASSERT_TRUE(held);
    EXPECT_EQ(held->description(),
              "AcoustID unreachable: HTTP 429 (throttled: AcoustID asked for a pause that has not passed)");
    EXPECT_EQ(fake.count(), 1u);
    // Another client of the same key and table holds off too; another key does not.
    EXPECT_TRUE(failure([&] { client()->lookup(10, "A"); }));
    EXPECT_EQ(fake.count(), 1u);
    // The service answers normally from here on, so a refusal after this could only come from the
    // client's own table.
    fake.route("/v2/lookup", FakeReply::json(okReply));
    EXPECT_EQ(client("other")->lookup(10, "A"), okReply);
    EXPECT_EQ(fake.count(), 2u);

    // 10 + 20 s is exactly the pause asked for: the hold ends at that moment and not after it.
    time.t += 20;
    EXPECT_EQ(c->lookup(10, "A"), okReply);
    EXPECT_EQ(fake.count(), 3u);
}

// A lookup makes at most three attempts, with pauses of 2 s and 4 s between them. A short
// Retry-After takes the place of the pause: 3 s instead of 2. Status 400 or 404 with a JSON object
// is a final answer and is handed back for its error text to be read. A body that is no JSON
// object is an error at once, since asking again would not help. Where one reply is listed for
// three requests, the service repeats it.
TEST_F(AcoustIDClient, RetriesAndFinalAnswers) {
    struct Case {
        std::vector<FakeReply> replies;
        std::size_t requests;
        std::vector<double> pauses;
        std::optional<std::string> failure;  // else the last reply's body comes back
    };
    const std::string errorBody = R"({"status":"error","error":{"message":"invalid fingerprint"}})";
    const std::vector<Case> cases{
        {{FakeReply::withStatus(503)}, 3, {2, 4}, "AcoustID unreachable: HTTP 503 (throttled)"},
        {{FakeReply::withStatus(500)}, 3, {2, 4}, "AcoustID unreachable: HTTP 500"},
        {{FakeReply::withStatus(429, {{"Retry-After", "3"}}), FakeReply::json(okReply)}, 2, {3}, std::nullopt},
        {{FakeReply::withStatus(502), FakeReply::json(okReply)}, 2, {2}, std::nullopt},
        {{FakeReply::json(errorBody, 400)}, 1, {}, std::nullopt},
        {{FakeReply::json(okReply, 404)}, 1, {}, std::nullopt},
        {{FakeReply::withStatus(200)}, 1, {}, "AcoustID returned an unreadable payload: HTTP 200, 0 bytes"},
        {{FakeReply{403, {}, "<html>no</html>"}}, 1, {}, "AcoustID returned an unreadable payload: HTTP 403, 15 bytes"},
        {{FakeReply::json("[1,2]")}, 1, {}, "AcoustID returned an unreadable payload: HTTP 200, 5 bytes"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Each case gets its own service, so the request count starts at zero.
        FakeService service;
        service.script("/v2/lookup", c.replies);
        time.pauses.clear();
        AcoustID::Options o;
        o.now = [this] { return time.t; };
        // The pause is recorded but doesn't move the clock.
        o.pause = [this](double s) { time.pauses.push_back(s); };
        o.throttle = [] {};
        // A new table per case, because a hold left by an earlier throttled case would stop the
        // next lookup before it was sent.
        ProviderCooldown fresh;
        AcoustID client("k", "OrlenPlayer", "1", {*ServiceBase::parse(service.origin()), "c", fresh, pacer, Clock::system()},
                        o);
        std::string body;
        auto failed = failure([&] { body = client.lookup(10, "A"); });
        EXPECT_EQ(service.count(), c.requests);
        EXPECT_EQ(time.pauses, c.pauses);
        if (c.failure) {
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->description(), *c.failure);
        } else {
            ASSERT_FALSE(failed) << failed->description();
            // The body handed back is that of the last reply, whatever its status was.
            EXPECT_EQ(body, c.replies.back().body);
        }
    }
}

TEST_F(AcoustIDClient, SilenceIsTriedThreeTimesThenTimedOut) {
    // The last field makes the service take the request and say nothing. Each attempt then really
    // waits for its 0.3 s, about 0.9 s in all, while the pauses between them are only recorded.
    fake.route("/v2/lookup", FakeReply{200, {}, okReply, 0, true});
    AcoustID::Options o;
    o.pause = [this](double s) { time.pauses.push_back(s); };
    o.throttle = [] {};
    o.requestWait = 0.3;
    AcoustID slow("k", "OrlenPlayer", "1", setup(), o);
    auto timedOut = failure([&] { slow.lookup(10, "A"); });
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->description(), "AcoustID unreachable: timed out");
    EXPECT_EQ(fake.count(), 3u);
    EXPECT_EQ(time.pauses, (std::vector<double>{2, 4}));
}

// Resolving works on the reply text alone and needs no client. The expected fields are the
// recording, the score, the gate, whether the match is applied, and an error text. A score below
// the gate is still reported, as 0.84 is, but without a recording, so that a caller can't use a
// weak match by mistake. A result without a score counts as 0.
TEST(AcoustID, ResolveTakesTheBestRecording) {
    // The quotation marks are part of these texts because they are pasted into JSON; the expected
    // values below have none.
    const std::string a = "\"a0000000-0000-0000-0000-000000000000\"", b = "\"b0000000-0000-0000-0000-000000000000\"";
    auto rec = [](const std::string& id, int sources) {
        return "{\"id\":" + id + ",\"sources\":" + std::to_string(sources) + "}";
    };
    const std::vector<std::pair<std::string, AcoustID::Resolution>> cases{
        {"not json", {std::nullopt, 0, 0.85, false, "the response is not a JSON object"}},
        {"[]", {std::nullopt, 0, 0.85, false, "the response is not a JSON object"}},
        {R"({"status":"error","error":{"message":"invalid API key"}})",
         {std::nullopt, 0, 0.85, false, "AcoustID error: invalid API key"}},
        {R"({"status":"error"})", {std::nullopt, 0, 0.85, false, "AcoustID error: status error"}},
        {R"({"results":[]})", {std::nullopt, 0, 0.85, false, "AcoustID error: status missing"}},
        {R"({"status":"ok"})", {std::nullopt, 0, 0.85, false, std::nullopt}},
        {R"({"status":"ok","results":"odd"})", {std::nullopt, 0, 0.85, false, std::nullopt}},
        // The highest score is noted even without a candidate; the best result needs one.
        {R"({"status":"ok","results":[{"score":0.91,"recordings":[{"sources":4}]},{"score":0.80,"recordings":[)" +
             rec(a, 1) + "]}]}",
         {std::nullopt, 0.80, 0.85, false, std::nullopt}},
        {R"({"status":"ok","results":[{"score":0.91,"recordings":[{"id":""}]}]})",
         {std::nullopt, 0.91, 0.85, false, std::nullopt}},
        // Ties keep the earlier result; within one, strictly more sources win.
        {R"({"status":"ok","results":[{"score":0.95,"recordings":[)" + rec(a, 3) + "," + rec(b, 7) +
             R"(]},{"score":0.95,"recordings":[)" + rec(a, 9) + "]}]}",
         {"b0000000-0000-0000-0000-000000000000", 0.95, 0.85, true, std::nullopt}},
        {R"({"status":"ok","results":[{"score":0.9,"recordings":[)" + rec(a, 7) + "," + rec(b, 7) + "]}]}",
         {"a0000000-0000-0000-0000-000000000000", 0.9, 0.85, true, std::nullopt}},
        // A later, higher result replaces the best.
        {R"({"status":"ok","results":[{"score":0.86,"recordings":[)" + rec(a, 1) +
             R"(]},{"score":0.97,"recordings":[{"id":)" + b + "}]}]}",
         {"b0000000-0000-0000-0000-000000000000", 0.97, 0.85, true, std::nullopt}},
        // Exactly the gate is applied; just under is not.
        {R"({"status":"ok","results":[{"score":0.85,"recordings":[)" + rec(a, 1) + "]}]}",
         {"a0000000-0000-0000-0000-000000000000", 0.85, 0.85, true, std::nullopt}},
        {R"({"status":"ok","results":[{"score":0.84,"recordings":[)" + rec(a, 1) + "]}]}",
         {std::nullopt, 0.84, 0.85, false, std::nullopt}},
        {R"({"status":"ok","results":[{"recordings":[)" + rec(a, 1) + "]}]}",
         {std::nullopt, 0, 0.85, false, std::nullopt}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(AcoustID::resolve(body, 0.85), expected) << body;
    // The gate is echoed as passed.
    EXPECT_EQ(AcoustID::resolve(R"({"status":"ok","results":[{"score":0.5,"recordings":[{"id":"x"}]}]})", 0.4),
              (AcoustID::Resolution{"x", 0.5, 0.4, true, std::nullopt}));
}

// A client whose owner goes away: raising its stop flag ends the pause the
// service asked for (the longest, 8 s) at once, and no other attempt is made
// or cooldown taken.
TEST_F(AcoustIDClient, TheStopFlagEndsThePauseTheServiceAskedForAndThereIsNoOtherAttempt) {
    fake.route("/v2/lookup", FakeReply::withStatus(503, {{"Retry-After", "8"}}));
    // A pacer without an interval, so that the only wait left in this test is the pause between
    // attempts.
    RequestPacer free{0};
    // No options are passed, so the pause is a real one, which is what the flag has to be able to
    // interrupt.
    AcoustID c("k3y", "OrlenPlayer", "2.1",
               {*ServiceBase::parse(fake.origin()), "https://example.org/orlen", cooldown, free, Clock::system()});
    auto stop = std::make_shared<StopFlag>();
    c.setStop(stop);
    std::optional<AcoustID::Err> failed;
    // The lookup blocks, so it needs a thread of its own. That thread writes "failed", which may
    // be read only after the join.
    std::thread call([&] { failed = failure([&] { c.lookup(187, "AQAB"); }); });
    // The answer has come and the client waits before its next attempt.
    ASSERT_TRUE(test::pollFor([&] { return stop->pausing() == 1; }));
    const auto raised = std::chrono::steady_clock::now();
    stop->raise();
    call.join();
    // The limit of 6 s leaves a loaded machine plenty of room and still lies below the 8 s that an
    // uninterrupted pause would take.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - raised).count(), 6)
        << "the client slept through the service's 8 s";
    ASSERT_TRUE(failed);
    // A stopped lookup ends with the same kind of error as a network failure, so callers need no
    // separate path for it.
    EXPECT_EQ(failed->kind(), AcoustID::Err::Kind::network);
    EXPECT_EQ(fake.count(), 1u);
    // The table is keyed by the service's address and the client key. A pause that was cut short
    // must leave no hold there, or the next client with this key would be refused.
    EXPECT_FALSE(cooldown.hold(ProviderCooldown::key(fake.ip(), "k3y"), Clock::system()->wall()));
}

}  // namespace
}  // namespace orlen
