/*
 * Drives the TMDB client against a local fake HTTP service and checks what it sends, when it tries
 * again, which error it throws and which key state it leaves behind. The Client helper turns a
 * thrown error into a value and records the pauses asked for, so retry timing is compared as data.
 * The fixture owns the cooldown table and the clock and lends them by reference, so a hold set by
 * one client is seen by the next. A test first tells the fake how to answer, then calls, then
 * reads the request count and the table. The two tests with threads run on the system clock
 * instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/StopFlag.hpp"
#include "Fixtures.hpp"
#include "support/FakeService.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;

using test::endpointsOf;

// A client of the fake with its own cooldown table, a clock that moves only
// when told, and pauses that are recorded instead of slept.
struct Client {
    // Keeps references to the table and the clock, so both must outlive the client; the fixture's
    // members do.
    Client(const FakeService& fake, ProviderCooldown& table, double& clock, std::string key = "key-one",
           std::shared_ptr<HttpClient> session = nullptr)
        : tmdb(std::move(key), endpointsOf(fake), table, std::make_shared<ManualClock>(clock), std::move(session)) {
        // Reads the test's variable at each call, so `clock += 29` in a test also reaches clients
        // built before it.
        tmdb.setNow([&clock] { return clock; });
        // Captures `this`, so a Client must stay where it was built: a copy would go on recording
        // into the first object's list.
        tmdb.setPause([this](double s) { pauses.push_back(s); });
    }
    // The error `get` threw, or nullopt when it answered.
    std::optional<TMDB::Err> failure(const std::string& path = "configuration") {
        try {
            // Assigned only when `get` returns; after a throw `body` still holds the previous
            // answer.
            body = tmdb.get(path, {});
            return std::nullopt;
        } catch (const TMDB::Err& e) {
            return e;
        }
    }
    TMDB tmdb;
    // Seconds asked for, one entry per wait between attempts, so three attempts leave two entries.
    std::vector<double> pauses;
    std::string body;
};

class TMDBRequest : public ::testing::Test {
protected:
    FakeService fake;
    ProviderCooldown table;
    // Wall time in seconds. Whole seconds of this size are exact in a double, so sums such as
    // `clock + 30` can be compared for equality.
    double clock = 1'700'000'000;
};

TEST_F(TMDBRequest, SendsTheKeyFirstThenTheQueryInOrderAndGivesTheBody) {
    fake.route("/3/search/movie", FakeReply::json(R"({"results":[]})"));
    // The outer spaces must reach the service unchanged: the key is escaped, not trimmed.
    Client c(fake, table, clock, " key with spaces ");
    EXPECT_EQ(c.tmdb.get("search/movie", {{"query", "Rock & Roll"}, {"year", "1999"}}), R"({"results":[]})");
    EXPECT_EQ(c.tmdb.lastState(), ProviderKeyState::works);
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 1u);
    // Compared as decoded pairs. An unescaped `&` in "Rock & Roll" would have cut the value short
    // and shown up here as another pair.
    EXPECT_EQ(sent[0].query, (std::vector<std::pair<std::string, std::string>>{
                                 {"api_key", " key with spaces "}, {"query", "Rock & Roll"}, {"year", "1999"}}));
    EXPECT_EQ(c.failure("/absolute")->description(), "network: could not build query URL");
}

TEST_F(TMDBRequest, ServiceUnavailableWithRetryAfterHoldsEveryClientOfThatKey) {
    // Two replies serve three requests: the 503 goes to the first client, `{}` to the other key,
    // and the request after the hold still succeeds.
    fake.script("/3/configuration", {FakeReply::withStatus(503, {{"Retry-After", "30"}}), FakeReply::json("{}")});
    Client first(fake, table, clock);
    EXPECT_EQ(first.failure(), TMDB::Err::http(503));
    EXPECT_EQ(first.failure()->description(), "TMDB returned HTTP 503");
    EXPECT_EQ(fake.count(), 1u);
    EXPECT_TRUE(first.pauses.empty());
    EXPECT_EQ(first.tmdb.lastState(), ProviderKeyState::serviceError);
    // The hold is filed under service address and key together, and keeps the status so that a
    // held client can report it.
    EXPECT_EQ(table.hold(ProviderCooldown::key(fake.ip(), "key-one"), clock),
              (ProviderCooldown::Hold{clock + 30, 503}));

    Client second(fake, table, clock);
    clock += 29;
    // 29 of the 30 seconds have passed. The error is built from the table, which is why the count
    // stays at 1 although this client never got a 503 itself.
    EXPECT_EQ(second.failure(), TMDB::Err::http(503));
    EXPECT_EQ(second.tmdb.lastState(), ProviderKeyState::serviceError);
    EXPECT_EQ(fake.count(), 1u);

    Client otherKey(fake, table, clock, "key-two");
    EXPECT_EQ(otherKey.failure(), std::nullopt);
    EXPECT_EQ(fake.count(), 2u);

    clock += 1;  // exactly at `until`
    // The end of the hold is exclusive: refused at 29 s, sent at 30 s.
    EXPECT_EQ(second.failure(), std::nullopt);
    EXPECT_EQ(fake.count(), 3u);
}

TEST_F(TMDBRequest, RetriesByTheFailureTable) {
    struct Case {
        const char* name;
        FakeReply reply;
        // Counts the first attempt too, so 3 means two retries.
        std::size_t requests;
        std::vector<double> pauses;
        ProviderKeyState state;
        TMDB::Err error;
        // Seconds left on the hold after the call, or nullopt when the table has no entry.
        std::optional<double> hold;
    };
    // A short Retry-After replaces the usual pauses of 2 and 4 s (5 s gives 5, 5), while a long
    // one such as 60 s ends the call after one request. Both leave a hold. An empty success still
    // throws, yet the key counts as working because the service accepted it.
    const Case cases[] = {
        {"429 with 5 s", FakeReply::withStatus(429, {{"Retry-After", "5"}}), 3, {5, 5}, ProviderKeyState::rateLimited,
         TMDB::Err::http(429), 5},
        {"429 with 60 s", FakeReply::withStatus(429, {{"Retry-After", "60"}}), 1, {}, ProviderKeyState::rateLimited,
         TMDB::Err::http(429), 60},
        {"503 without", FakeReply::withStatus(503), 3, {2, 4}, ProviderKeyState::serviceError, TMDB::Err::http(503),
         std::nullopt},
        {"500", FakeReply::withStatus(500), 3, {2, 4}, ProviderKeyState::serviceError, TMDB::Err::http(500),
         std::nullopt},
        {"408", FakeReply::withStatus(408), 3, {2, 4}, ProviderKeyState::serviceError, TMDB::Err::http(408),
         std::nullopt},
        {"404", FakeReply::withStatus(404), 1, {}, ProviderKeyState::serviceError, TMDB::Err::http(404), std::nullopt},
        {"401", FakeReply::withStatus(401), 1, {}, ProviderKeyState::invalid, TMDB::Err::http(401), std::nullopt},
        {"204", FakeReply::withStatus(204), 1, {}, ProviderKeyState::works, TMDB::Err::http(204), std::nullopt},
        {"empty 200", FakeReply::withStatus(200), 1, {}, ProviderKeyState::works,
         TMDB::Err::network("empty response"), std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own service and table; a hold left by a 429 row could otherwise make a
        // later row fail without sending anything.
        FakeService own;
        own.route("/3/configuration", c.reply);
        ProviderCooldown holds;
        Client client(own, holds, clock);
        EXPECT_EQ(client.failure(), c.error);
        EXPECT_EQ(own.count(), c.requests);
        EXPECT_EQ(client.pauses, c.pauses);
        EXPECT_EQ(client.tmdb.lastState(), c.state);
        auto hold = holds.hold(ProviderCooldown::key(own.ip(), "key-one"), clock);
        EXPECT_EQ(hold ? std::optional<double>(hold->until - clock) : std::nullopt, c.hold);
    }
}

TEST_F(TMDBRequest, AnswersThatNeverComeEndAtTheRequestWait) {
    FakeReply hang;
    hang.hang = true;
    fake.route("/3/configuration", hang);
    Client c(fake, table, clock);
    // This wait is real time, spent once per attempt: 3 x 0.2 s, about 0.6 s in all. The pauses of
    // 2 and 4 s are only recorded.
    c.tmdb.setRequestWait(0.2);
    auto error = c.failure();
    EXPECT_EQ(error, TMDB::Err::network("timed out"));
    EXPECT_EQ(fake.count(), 3u);
    EXPECT_EQ(c.pauses, (std::vector<double>{2, 4}));
    EXPECT_EQ(c.tmdb.lastState(), ProviderKeyState::offline);
}

TEST_F(TMDBRequest, TransportFailuresAreOfflineAndNeverNameTheAddress) {
    FakeService tooBig;
    // 30 x 2^20 = 31457280 bytes, well above the limit of 16777216 named in the expected text.
    tooBig.route("/3/configuration", FakeReply::json(std::string(30u << 20, 'x')));
    FakeService toFtp;
    toFtp.route("/3/configuration", FakeReply::withStatus(302, {{"Location", "ftp://127.0.0.1/key"}}));
    FakeService* services[] = {&tooBig, &toFtp};
    const char* texts[] = {"the answer is larger than 16777216 bytes",
                           "the address, or a redirect, uses a scheme other than http or https"};
    for (int i = 0; i < 2; ++i) {
        Client c(*services[i], table, clock, "secret-key-123");
        auto error = c.failure();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(), std::string("network: ") + texts[i]);
        // The key travels in the query of the address, so an error text that quoted the address
        // would give it away.
        EXPECT_EQ(error->description().find("secret-key-123"), std::string::npos);
        EXPECT_EQ(c.tmdb.lastState(), ProviderKeyState::offline);
        EXPECT_EQ(services[i]->count(), 3u);
    }
}

TEST_F(TMDBRequest, TlsIsVerifiedAgainstTheSystemAndTheExtraAuthority) {
    auto ca = test::TestCA::make(test::freshFolder("ca"));
    FakeService secure(&ca);
    secure.route("/3/configuration", FakeReply::json(R"({"images":{}})"));

    // Uses the default session, which does not know the authority made for this test.
    Client untrusted(secure, table, clock);
    auto error = untrusted.failure();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TMDB::Err::Kind::network);
    EXPECT_EQ(untrusted.tmdb.lastState(), ProviderKeyState::offline);
    EXPECT_EQ(secure.count(), 0u);  // the handshake failed before any request

    HttpClient::Options options;
    options.extraCAFile = ca.certificate();
    // Same service, key, table and clock as before; only the session differs. Its success also
    // shows that the failed handshake left no hold behind.
    Client trusted(secure, table, clock, "key-one", std::make_shared<HttpClient>(options));
    EXPECT_EQ(trusted.failure(), std::nullopt);
    EXPECT_EQ(trusted.body, R"({"images":{}})");
}

TEST_F(TMDBRequest, FourThreadsStopSoonAfterTheServiceAsksToBackOff) {
    std::atomic<std::size_t> served{0};
    fake.route("/3/configuration", [&](const test::FakeRequest&, std::size_t n) {
        ++served;
        if (n > 40) return FakeReply::withStatus(429, {{"Retry-After", "30"}});
        return FakeReply::json("{}");
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Each thread has a client of its own; the table is what lets one thread's refusal
            // stop the others.
            TMDB client("shared-key", endpointsOf(fake), table, Clock::system());
            client.setPause([](double) {});
            // Far more rounds than needed: without a shared hold the loops could send up to 4000
            // requests.
            for (int n = 0; n < 1000; ++n) {
                try {
                    client.get("configuration", {});
                } catch (const TMDB::Err&) {
                    break;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_GE(fake.count(), 41u);
    // 40 good answers plus at most one refusal per thread, for requests already under way when the
    // hold was set: 40 + 4 = 44.
    EXPECT_LE(fake.count(), 44u);
}

// A client whose owner goes away: raising its stop flag ends the pause
// before the next attempt (here the longest a Retry-After may ask, 8 s) at
// once, and no other attempt is made, nothing recorded.
TEST_F(TMDBRequest, TheStopFlagEndsThePauseBeforeTheNextAttemptAndThereIsNone) {
    fake.route("/3/configuration", FakeReply::withStatus(503, {{"Retry-After", "8"}}));
    // No `setPause` here, so the client really waits and the flag has a pause to end.
    TMDB tmdb("key-one", endpointsOf(fake), table, Clock::system());
    auto stop = std::make_shared<StopFlag>();
    tmdb.setStop(stop);
    // Written by the calling thread and read only after `join`, which orders the two accesses.
    std::optional<TMDB::Err> failed;
    std::thread call([&] {
        try {
            tmdb.get("configuration", {});
        } catch (const TMDB::Err& e) {
            failed = e;
        }
    });
    // The answer has come and the client waits before its next attempt.
    ASSERT_TRUE(test::pollFor([&] { return stop->pausing() == 1; }));
    const auto raised = std::chrono::steady_clock::now();
    stop->raise();
    call.join();
    // The bound has to stay clearly below 8 s, or a pause slept to its end would pass as well.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - raised).count(), 6)
        << "the client slept through the server's 8 s";
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), TMDB::Err::Kind::network);
    EXPECT_EQ(fake.count(), 1u);
    EXPECT_FALSE(tmdb.lastState()) << "an abandoned call records nothing";
    EXPECT_FALSE(table.hold(ProviderCooldown::key(fake.ip(), "key-one"), Clock::system()->wall()));
}

}  // namespace
}  // namespace orlen
