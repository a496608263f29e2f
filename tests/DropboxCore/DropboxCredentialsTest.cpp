// The Dropbox credentials: when a cached token is reused and when it is
// exchanged, one exchange for many callers that never holds up the readers,
// a sign-in change during an exchange, owner binding and its record, and the
// clients drawn from them against a loopback Dropbox.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Core/Sha256.hpp"
#include "DropboxCore/DropboxCredentials.hpp"
#include "FakeDropbox.hpp"
#include "Platform/Clock.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using Access = DropboxCredentials::AccessToken;

// An upper limit in seconds for waits that should end almost at once. Reaching it means failure; a
// passing run does not sit it out.
constexpr double ceiling = 30;

// The exchanges and the records a credentials object asked for.
struct Calls {
    // Counts how often the exchange function ran; its value also numbers the tokens handed out.
    int exchanges = 0;
    // Holds the records in the order they were written. A nullopt entry means that the stored
    // record was cleared.
    std::vector<std::optional<std::string>> persisted;
};

// Builds credentials whose exchange and record-keeping report to `calls` instead of a service.
// `calls` is captured by reference and has to outlive the returned object.
std::shared_ptr<DropboxCredentials> counted(Calls& calls, std::shared_ptr<ManualClock> clock,
                                            std::optional<std::string> refresh = "refresh-1",
                                            std::optional<std::string> record = std::nullopt,
                                            DropboxCredentials::Fixed fixed = {}) {
    return DropboxCredentials::make(
        std::move(refresh), std::move(record),
        [&calls, clock](const std::string&) -> std::optional<Access> {
            // Counting before naming makes the first token exchanged-1, so a test can tell from
            // the token which exchange it came from. The end lies 14400 seconds ahead, well beyond
            // the 120-second margin, so a token is reused until something drops it.
            ++calls.exchanges;
            return Access{"exchanged-" + std::to_string(calls.exchanges), clock->wall() + 14400};
        },
        [&calls](const std::optional<std::string>& record) { calls.persisted.push_back(record); }, std::move(fixed),
        clock);
}

TEST(DropboxCredentials, ACachedTokenServesUntil120SecondsBeforeItsEnd) {
    auto clock = std::make_shared<ManualClock>();
    // The time is passed to token() as an argument, so the test moves the token's end around a
    // fixed moment instead of moving the clock.
    const double now = clock->wall();
    Calls calls;
    auto credentials = counted(calls, clock);

    // With 121 seconds left the cached token is served. With exactly 120, in the next step, it is
    // exchanged, so a token must have more than 120 seconds to go.
    credentials->replace("refresh-1", Access{"cached", now + 121});
    EXPECT_EQ(credentials->token(std::nullopt, now), "cached");
    EXPECT_EQ(calls.exchanges, 0);
    credentials->replace("refresh-1", Access{"cached", now + 120});
    EXPECT_EQ(credentials->token(std::nullopt, now), "exchanged-1");
    // The second call returns the token just exchanged, and the count stays at 1.
    EXPECT_EQ(credentials->token(std::nullopt, now), "exchanged-1");
    EXPECT_EQ(calls.exchanges, 1);

    // A rejected token that is not the cached one changes nothing; the cached one is dropped.
    credentials->expired("cached", std::nullopt);
    // The token reported above, "cached", had already been replaced. A late report about an old
    // token must not throw away its successor, or several callers failing together would each
    // cause another exchange.
    EXPECT_EQ(credentials->token(std::nullopt, now), "exchanged-1");
    credentials->expired("exchanged-1", std::nullopt);
    EXPECT_EQ(credentials->token(std::nullopt, now), "exchanged-2");
    EXPECT_EQ(calls.exchanges, 2);

    // Pinned to a past generation: none, and nothing asked of anyone.
    int fixedAsked = 0;
    // Shared by the two credentials objects below, so the final zero covers both.
    Calls pinnedCalls;
    auto pinned = counted(pinnedCalls, clock);
    // Each replace raises the generation by one, even with the same refresh token, so four of them
    // lead from 0 to 4 and make 3 a past generation.
    for (int i = 0; i < 4; ++i) pinned->replace("refresh-1", std::nullopt);
    ASSERT_EQ(pinned->generation(), 4);
    EXPECT_EQ(pinned->token(3, now), std::nullopt);
    pinned->expired("anything", 3);
    EXPECT_EQ(pinnedCalls.exchanges, 0);
    auto fixed = counted(pinnedCalls, clock, "refresh-1", std::nullopt, [&] {
        ++fixedAsked;
        return std::optional<std::string>("control");
    });
    // This moves the generation to 1. The call pinned to 0 then gets nothing before the fixed
    // source is even asked, while the one pinned to 1 gets "control" although no refresh token is
    // left.
    fixed->replace(std::nullopt, std::nullopt);
    EXPECT_EQ(fixed->token(0, now), std::nullopt);
    EXPECT_EQ(fixedAsked, 0);
    EXPECT_EQ(fixed->token(1, now), "control");
    EXPECT_EQ(pinnedCalls.exchanges, 0);

    // Signed out: none without an exchange.
    credentials->replace(std::nullopt, std::nullopt);
    EXPECT_EQ(credentials->token(std::nullopt, now), std::nullopt);
    EXPECT_EQ(calls.exchanges, 2);
}

TEST(DropboxCredentials, OneExchangeServesEightCallersAndReadersNeverWaitForIt) {
    test::FakeDropbox fake;
    auto clock = std::make_shared<ManualClock>();
    std::vector<std::optional<std::string>> persisted;
    // The exchange goes over loopback to the fake token service, so the test can hold it midway
    // and see what the other threads do meanwhile.
    auto credentials = DropboxCredentials::make(
        "refresh-1", std::nullopt, fake.exchange(clock),
        [&](const std::optional<std::string>& record) { persisted.push_back(record); }, {}, clock);
    // Binds an owner first, so that the reader below has a real owner and ticket to return.
    ASSERT_TRUE(credentials->confirm("dbx-0123", 0));

    // Held before any caller starts. Otherwise the first exchange might finish early, and later
    // callers would find a cached token without having waited for anything.
    fake.holdExchanges();
    // Declared before `release` on purpose. Locals are destroyed in reverse order and a future
    // from std::async waits for its thread, so the held exchange is let go before these eight are
    // waited for.
    std::vector<std::future<std::optional<std::string>>> callers;
    for (int i = 0; i < 8; ++i)
        callers.push_back(std::async(std::launch::async, [&] { return credentials->token(std::nullopt, clock->wall()); }));
    // Lets the exchange go before the callers are waited for, whatever fails.
    test::FakeDropbox::Release release{fake};
    // The exchange is under way at the token service.
    ASSERT_TRUE(fake.service.waitForRequests(1, ceiling));
    ASSERT_EQ(fake.exchangesArrived(), 1u);

    // The three reads run on a thread of their own while the exchange is still held, so finishing
    // in time shows that they do not wait for it.
    auto reader = std::async(std::launch::async, [&] {
        return std::make_tuple(credentials->generation(), credentials->owner(), credentials->ticket());
    });
    ASSERT_EQ(reader.wait_for(std::chrono::duration<double>(ceiling)), std::future_status::ready)
        << "reading the generation waited for the exchange";
    EXPECT_EQ(reader.get(), std::make_tuple(std::int64_t{0}, std::optional<std::string>("dbx-0123"),
                                            std::optional<DropboxTicket>(DropboxTicket{"dbx-0123", 0})));

    fake.releaseExchanges();
    // All eight get the token of the one exchange. A second exchange would have shown up as
    // access-2 or in the counts below.
    for (auto& caller : callers) EXPECT_EQ(caller.get(), "access-1");
    EXPECT_EQ(fake.exchanges.load(), 1);
    EXPECT_EQ(fake.exchangesArrived(), 1u);
}

TEST(DropboxCredentials, ASignInChangeDuringAnExchangeWins) {
    test::FakeDropbox fake;
    auto clock = std::make_shared<ManualClock>();
    auto credentials = DropboxCredentials::make("refresh-1", std::nullopt, fake.exchange(clock),
                                                [](const std::optional<std::string>&) {}, {}, clock);
    fake.holdExchanges();
    // Pinned to generation 0, the current one when the call starts, so the sign-in change comes
    // while it is waiting.
    auto pinned = std::async(std::launch::async, [&] { return credentials->token(0, clock->wall()); });
    // The replacement must not come before the exchange has reached the service. Otherwise the
    // pinned caller could be turned away at the start, and nothing would have changed during an
    // exchange.
    ASSERT_TRUE(fake.service.waitForRequests(1, ceiling));

    // Not held up by the exchange under way.
    auto replaced = std::async(std::launch::async, [&] { credentials->replace("refresh-2", std::nullopt); });
    // Declared after both futures and so destroyed before them, which frees the exchange if the
    // ASSERT below ends the test early.
    test::FakeDropbox::Release release{fake};
    ASSERT_EQ(replaced.wait_for(std::chrono::duration<double>(ceiling)), std::future_status::ready)
        << "a sign-in change waited for the exchange";
    fake.releaseExchanges();

    // The old generation's caller gets none, even though its exchange answered.
    EXPECT_EQ(pinned.get(), std::nullopt);
    EXPECT_EQ(fake.exchanges.load(), 1);
    // From here on the fake expects the new refresh token, so an exchange that still sent
    // refresh-1 would not pass as a good one.
    fake.setExpectedRefresh("refresh-2");
    EXPECT_EQ(credentials->generation(), 1);
    // The old exchange's token was not kept: the next caller exchanges the new refresh token.
    EXPECT_EQ(credentials->token(std::nullopt, clock->wall()), "access-2");
    auto requests = fake.service.requests();
    // Checked with ASSERT because the next line reads requests[1], the second exchange.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("refresh_token=refresh-2"), std::string::npos) << requests[1].body;
}

TEST(DropboxCredentials, ConfirmBindsTheOwnerOrCutsOffTheGeneration) {
    auto clock = std::make_shared<ManualClock>();
    Calls calls;
    auto credentials = counted(calls, clock);
    // The expected record is worked out once here, as it ties the owner to the refresh token in
    // use.
    const std::string record = DropboxCredentials::record("dbx-a", "refresh-1");

    EXPECT_EQ(credentials->confirm("dbx-a", 0), (DropboxTicket{"dbx-a", 0}));
    EXPECT_EQ(credentials->confirm("dbx-a", 0), (DropboxTicket{"dbx-a", 0}));
    // Confirming the same owner again gives the same ticket and writes the same record a second
    // time, hence two equal entries.
    EXPECT_EQ(calls.persisted, (std::vector<std::optional<std::string>>{record, record}));
    EXPECT_EQ(credentials->ticket(), (DropboxTicket{"dbx-a", 0}));

    // A stale generation changes nothing.
    EXPECT_EQ(credentials->confirm("dbx-b", 7), std::nullopt);
    // Generation 7 was not the current one, which was 0, so the bound owner stays and no third
    // record is written.
    EXPECT_EQ(credentials->owner(), "dbx-a");
    EXPECT_EQ(calls.persisted.size(), 2u);

    // Another account behind the same refresh token.
    EXPECT_EQ(credentials->confirm("dbx-b", 0), std::nullopt);
    // A different owner at the current generation is treated like a sign-in change: the generation
    // rises to 1 and the owner, the ticket and the stored record are cleared. Tickets issued for
    // generation 0 thus no longer match.
    EXPECT_EQ(credentials->generation(), 1);
    EXPECT_EQ(credentials->owner(), std::nullopt);
    EXPECT_EQ(credentials->ticket(), std::nullopt);
    EXPECT_EQ(calls.persisted.back(), std::nullopt);
    // The second account can be bound once the caller confirms it against the new generation.
    EXPECT_EQ(credentials->confirm("dbx-b", 1), (DropboxTicket{"dbx-b", 1}));

    credentials->replace("refresh-2", std::nullopt);
    EXPECT_EQ(credentials->generation(), 2);
    EXPECT_EQ(credentials->owner(), std::nullopt);
    EXPECT_EQ(credentials->ticket(), std::nullopt);
    EXPECT_EQ(calls.persisted.back(), std::nullopt);
}

TEST(DropboxCredentials, OwnerIdsFingerprintsAndTheRecordTrustedAtStart) {
    EXPECT_EQ(DropboxCredentials::owner(""), std::nullopt);
    auto owner = DropboxCredentials::owner("dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc");
    ASSERT_TRUE(owner);
    // The 36 characters are the 4 of "dbx-" and 32 hex digits. The search two lines below starts
    // at position 4, because the prefix itself is not hexadecimal.
    EXPECT_EQ(owner->size(), 36u);
    EXPECT_TRUE(owner->starts_with("dbx-"));
    EXPECT_EQ(owner->find_first_not_of("0123456789abcdef", 4), std::string::npos);
    EXPECT_NE(owner, DropboxCredentials::owner("dbid:other"));
    // SHA-256("orlen.dropbox.owner.v1" NUL "x"), first 32 digits.
    EXPECT_EQ(DropboxCredentials::owner("x"), "dbx-" + Sha256::hex(std::string("orlen.dropbox.owner.v1\0x", 24)).substr(0, 32));
    // The length is given because a string built from a plain char pointer would end at the NUL.
    // Here 27 characters, the NUL and the "r" make 29. The fingerprint keeps 16 digits where the
    // owner id keeps 32.
    EXPECT_EQ(DropboxCredentials::fingerprint("r"), Sha256::hex(std::string("orlen.dropbox.credential.v1\0r", 29)).substr(0, 16));

    const std::string id = "dbx-" + std::string(32, 'a');
    const std::string good = id + " " + DropboxCredentials::fingerprint("refresh-1");
    EXPECT_EQ(DropboxCredentials::record(id, "refresh-1"), good);
    struct Case {
        std::string record;
        bool trusted;
    };
    // A record is the owner id and the fingerprint of the current refresh token, separated by
    // blanks. Extra blanks are accepted. A fingerprint of another refresh token, a third word, a
    // missing fingerprint or an id without the dbx- prefix makes the record count for nothing.
    const std::vector<Case> cases = {
        {good, true},
        {"  " + id + "   " + DropboxCredentials::fingerprint("refresh-1") + " ", true},
        {id + " " + DropboxCredentials::fingerprint("refresh-2"), false},
        {good + " extra", false},
        {id, false},
        {"acct-" + std::string(32, 'a') + " " + DropboxCredentials::fingerprint("refresh-1"), false},
        {"", false},
    };
    auto clock = std::make_shared<ManualClock>();
    for (const auto& c : cases) {
        Calls calls;
        auto credentials = counted(calls, clock, "refresh-1", c.record);
        EXPECT_EQ(credentials->owner(), c.trusted ? std::optional<std::string>(id) : std::nullopt) << c.record;
        EXPECT_EQ(credentials->generation(), 0);
        // Reading the record at the start writes nothing back, not even to clear one that was
        // refused.
        EXPECT_TRUE(calls.persisted.empty());
    }
    Calls calls;
    // A well-formed record names no owner when there is no refresh token to compare its
    // fingerprint with.
    EXPECT_EQ(counted(calls, clock, std::nullopt, good)->owner(), std::nullopt);
}

TEST(DropboxCredentials, AFixedTokenSourceNeverTouchesTheRecord) {
    auto clock = std::make_shared<ManualClock>();
    Calls calls;
    const std::string id = "dbx-" + std::string(32, 'b');
    // The record matches refresh-1 and would be accepted without the fixed source, so the missing
    // owner below is due to that source alone.
    auto credentials = counted(calls, clock, "refresh-1", DropboxCredentials::record(id, "refresh-1"),
                               [] { return std::optional<std::string>("control"); });
    EXPECT_EQ(credentials->owner(), std::nullopt);
    EXPECT_EQ(credentials->token(std::nullopt, clock->wall()), "control");
    // Confirming still binds the owner in memory, and a different owner is still refused in the
    // next line.
    EXPECT_EQ(credentials->confirm(id, 0), (DropboxTicket{id, 0}));
    EXPECT_EQ(credentials->confirm("dbx-other", 0), std::nullopt);
    credentials->replace(std::nullopt, std::nullopt);
    // A confirm, a refused confirm and a sign-in change have gone by, each of which writes or
    // clears the record when there is no fixed source.
    EXPECT_TRUE(calls.persisted.empty());
    EXPECT_EQ(calls.exchanges, 0);
}

TEST(DropboxCredentials, ClientsRefreshAnExpiredTokenAndPinnedOnesStopAtASignInChange) {
    test::FakeDropbox fake;
    fake.api("users/get_current_account", FakeReply::json(R"({"account_id":"dbid:1"})"));
    auto clock = std::make_shared<ManualClock>();
    auto credentials = DropboxCredentials::make("refresh-1", std::nullopt, fake.exchange(clock),
                                                [](const std::optional<std::string>&) {}, {}, clock);
    // A token the service no longer takes, though its expiry is far off.
    credentials->replace("refresh-1", Access{"stale", clock->wall() + 3600});
    // Pinned to the generation that is current now, after the replace above. The client
    // `following` further down is not pinned, and the two part ways at the next sign-in change.
    auto pinned = credentials->api(credentials->generation(), fake.session());
    EXPECT_EQ(pinned.timeout(), 60);
    // The caller sees a plain success. The 401 for the stale token, the exchange and the second
    // try happen inside this one call.
    EXPECT_EQ(pinned.currentAccount().accountID, "dbid:1");
    EXPECT_EQ(fake.exchanges.load(), 1);
    auto requests = fake.service.requests();
    ASSERT_EQ(requests.size(), 3u);  // the rejected call, the exchange, the retry
    EXPECT_EQ(requests[0].header("authorization"), "Bearer stale");
    // Request 1 is the exchange itself, so the retry that carries the new token is number 2.
    EXPECT_EQ(requests[2].header("authorization"), "Bearer access-1");
    // The new token is reused.
    auto following = credentials->api(std::nullopt, fake.session());
    EXPECT_EQ(following.currentAccount().accountID, "dbid:1");
    EXPECT_EQ(fake.exchanges.load(), 1);

    // The refresh token is the same, yet this counts as a new sign-in: the generation rises and
    // the cached token is dropped.
    credentials->replace("refresh-1", std::nullopt);
    const std::size_t before = fake.service.count();
    try {
        pinned.currentAccount();
        ADD_FAILURE() << "a client pinned to a past sign-in got a token";
    } catch (const DropboxAPI::Err& e) {
        EXPECT_EQ(e, DropboxAPI::Err::noToken());
    }
    // The pinned client failed before sending anything, so no request went out under the later
    // sign-in.
    EXPECT_EQ(fake.service.count(), before);
    // The client without a pin goes on working under the new sign-in.
    EXPECT_EQ(following.currentAccount().accountID, "dbid:1");
}

}  // namespace
}  // namespace orlen
