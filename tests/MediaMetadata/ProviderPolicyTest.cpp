/*
 * Checks how an answer from a metadata provider is turned into a state to show, a wait before the
 * next try and a pause for later calls. The status and the parsed Retry-After value are the inputs
 * to each of these decisions. The functions that decide take the time as an argument or need none,
 * so their tests are plain tables. The cooldown table does keep state: holds are placed and read
 * under a key made from host and credential. The last test follows the whole path through real
 * clients and a fake server.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "Core/Sha256.hpp"
#include "MediaMetadata/MetadataClients.hpp"
#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/ProviderKeyState.hpp"
#include "MediaMetadata/ProviderRetry.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "support/EnvScope.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using S = ProviderKeyState;
// Lengths that cannot serve as an end time; the cooldown test feeds both to the table.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The raw texts are compared in their order, so renaming, adding or moving a state fails here.
// Reading is exact: another case, an underscore or a trailing space gives none.
TEST(ProviderKeyState, RawValuesRoundTripAndOtherTextGivesNone) {
    std::vector<std::string> raws;
    for (S s : allProviderKeyStates) {
        raws.emplace_back(rawValue(s));
        EXPECT_EQ(providerKeyState(rawValue(s)), s);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"works", "missing", "invalid", "rateLimited", "quotaUsed", "offline",
                                              "serviceError"}));
    for (const char* other : {"", "Works", "rate_limited", "works "}) EXPECT_FALSE(providerKeyState(other)) << other;
}

TEST(ProviderKeyCopy, SentencesPerState) {
    EXPECT_EQ(ProviderKeyCopy::filmMatching(S::missing), "Off. No key is set.");
    EXPECT_EQ(ProviderKeyCopy::filmMatching(S::offline), "A key is set. Could not reach themoviedb.org to check it.");
    // No sentence is returned when there is nothing to report, which includes a key that was never
    // set.
    EXPECT_FALSE(ProviderKeyCopy::watching(S::works));
    EXPECT_FALSE(ProviderKeyCopy::watching(S::missing));
    EXPECT_EQ(ProviderKeyCopy::watching(S::offline),
              "This computer could not reach Streaming Availability. The key stays saved. Orlen tries again in a few "
              "hours.");
    // Just a rejected key calls for a new one. Limits, outages and being offline leave the saved
    // key in use.
    for (S s : allProviderKeyStates) EXPECT_EQ(ProviderKeyCopy::needsNewKey(s), s == S::invalid);
}

TEST(ProviderRetry, StateOfAnOutcome) {
    struct Case {
        // The HTTP status, with 0 standing for no answer at all: that gives offline, while the
        // negative value gives a service error.
        int status;
        std::optional<double> retryAfter;
        // Whether the provider counts by the month. It matters for 429 alone: with it, a wait of
        // up to 60 seconds is a passing limit, while 61 or no stated wait means the quota is used
        // up. Without it, even 7200 seconds is still a rate limit.
        bool monthly;
        S want;
    };
    const Case cases[] = {
        {429, 30, true, S::rateLimited},  {429, 60, true, S::rateLimited},   {429, 61, true, S::quotaUsed},
        {429, {}, true, S::quotaUsed},    {429, {}, false, S::rateLimited},  {429, 7200, false, S::rateLimited},
        {404, {}, false, S::serviceError}, {408, {}, false, S::serviceError}, {500, {}, false, S::serviceError},
        {503, 5, true, S::serviceError},  {-1, {}, false, S::serviceError},  {0, {}, false, S::offline},
        {204, {}, false, S::works},       {200, {}, true, S::works},         {401, {}, false, S::invalid},
        {403, {}, true, S::invalid},
    };
    for (auto& c : cases)
        EXPECT_EQ(ProviderRetry::state(c.status, c.retryAfter, c.monthly), c.want)
            << c.status << " monthly " << c.monthly;
}

// Decides whether to try again within the same call. Without a stated wait the pause doubles, 2
// seconds after the first attempt and 4 after the second, and the third attempt is the last.
// Answers that a repeat would not change, such as 401, 404 or a success, give none.
TEST(ProviderRetry, NextWait) {
    struct Case {
        // Attempts already made, including the one that just failed, so counting starts at 1.
        int attempts, status;
        // A stated wait is used for 429 and 503 up to 8 seconds; 8.5 is too long to sit through
        // and ends the attempts. A 500 ignores it: the row with 3 still waits 2.
        std::optional<double> retryAfter;
        // None means give up, which differs from 0, meaning try again at once.
        std::optional<double> want;
    };
    const Case cases[] = {
        {1, 503, 8, 8},       {1, 503, 8.5, {}},     {1, 503, {}, 2},   {1, 429, 0, 0},    {2, 0, {}, 4},
        {1, 0, {}, 2},        {3, 0, {}, {}},        {3, 503, 1, {}},   {3, 500, {}, {}},  {1, 404, {}, {}},
        {1, 401, {}, {}},     {1, 408, {}, 2},       {2, 408, {}, 4},   {1, 204, {}, {}},  {1, 302, {}, 2},
        {1, 500, 3, 2},       {1, 429, 60, {}},      {2, 429, {}, 4},   {1, 100, {}, 2},
    };
    for (auto& c : cases)
        EXPECT_EQ(ProviderRetry::nextWait(c.attempts, c.status, c.retryAfter), c.want)
            << "attempts " << c.attempts << " status " << c.status;
}

// The header holds either seconds or a date, and the result is in seconds from now. Numbers have
// to be finite, not negative, and used up to the last character, so "12s" and "0x10" give none
// while "1e2" gives 100. Dates have to be real and end in GMT.
TEST(ProviderRetry, RetryAfterText) {
    // The date rows are measured from here: 22:14:50 less 22:13:20 is 90 seconds, and the date
    // already past gives 0 and not a negative wait.
    const double now = 1'700'000'000;  // Tue, 14 Nov 2023 22:13:20 GMT
    struct Case {
        std::optional<std::string_view> header;
        std::optional<double> want;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {" \t ", {}},
        {"  120 ", 120},
        {"\t7.5", 7.5},
        {"0", 0},
        {"+3", 3},
        {"-1", {}},
        {"abc", {}},
        {"nan", {}},
        {"inf", {}},
        {"1e400", {}},
        {"0x10", {}},
        {"12s", {}},
        {"1e2", 100},
        {"Tue, 14 Nov 2023 22:14:50 GMT", 90},
        {"Tue, 14 Nov 2023 22:00:00 GMT", 0},
        {"  Tue, 14 Nov 2023 22:14:50 GMT  ", 90},
        {"Tue, 14 Nov 2023 22:14:50", {}},
        {"Tue, 31 Feb 2023 22:14:50 GMT", {}},
        {"Tue, 14 Nov 2023 25:14:50 GMT", {}},
        {"Dienstag, 14 Nov 2023 22:14:50 GMT", {}},
    };
    for (auto& c : cases) {
        auto got = ProviderRetry::retryAfter(c.header, now);
        EXPECT_EQ(got, c.want) << (c.header ? std::string(*c.header) : "(none)");
    }
}

// A stated wait is capped at one hour, so a provider asking for 7200 seconds is asked again after
// 3600. Zero or no stated wait places no hold, and neither does a 500, whatever it states.
TEST(ProviderRetry, CooldownLength) {
    EXPECT_EQ(ProviderRetry::cooldown(429, 7200), 3600);
    EXPECT_EQ(ProviderRetry::cooldown(429, 30), 30);
    EXPECT_EQ(ProviderRetry::cooldown(503, 0), std::nullopt);
    EXPECT_EQ(ProviderRetry::cooldown(503, std::nullopt), std::nullopt);
    EXPECT_EQ(ProviderRetry::cooldown(500, 60), std::nullopt);
}

// The host and the credential both go into the key, so a new credential is not held back by the
// old one's limit. The credential appears as the first 16 hex digits of its SHA-256, so the key
// does not show its text.
TEST(ProviderCooldown, KeyHashesTheCredential) {
    EXPECT_EQ(ProviderCooldown::key("api.example.org", ""), "api.example.org#e3b0c44298fc1c14");
    std::string a = ProviderCooldown::key("api.example.org", "secret-one");
    EXPECT_NE(a, ProviderCooldown::key("api.example.org", "secret-two"));
    EXPECT_NE(a, ProviderCooldown::key("other.example.org", "secret-one"));
    EXPECT_EQ(a.find("secret"), std::string::npos);
    EXPECT_EQ(a, "api.example.org#" + Sha256::hex(std::string_view("secret-one")).substr(0, 16));
}

// With four arguments hold records a pause, with two it asks for the one in force. The later end
// wins and brings its status along.
TEST(ProviderCooldown, HoldsAreNeverShortenedAndEndAtUntil) {
    ProviderCooldown table;
    const double now = 1000;
    table.hold("k", 600, 429, now);
    EXPECT_EQ(table.hold("k", now + 10), (ProviderCooldown::Hold{1600, 429}));
    // This would end at 1010 + 60 = 1070, before the 1600 already standing, so both the end and
    // the 429 stay.
    table.hold("k", 60, 503, now + 10);
    EXPECT_EQ(table.hold("k", now + 20), (ProviderCooldown::Hold{1600, 429}));
    // 1000 + 900 = 1900 lies beyond 1600, so this one replaces the end and the status together.
    table.hold("k", 900, 503, now);
    EXPECT_EQ(table.hold("k", now + 20), (ProviderCooldown::Hold{1900, 503}));
    EXPECT_FALSE(table.hold("other", now));
    // At exactly `until` the hold is gone, and stays gone.
    EXPECT_FALSE(table.hold("k", 1900));
    // Asking with an earlier time does not bring the hold back, so a clock set back cannot revive
    // it.
    EXPECT_FALSE(table.hold("k", 1000));
    // An expired hold is replaced by any new one.
    table.hold("k", 5, 429, 2000);
    EXPECT_EQ(table.hold("k", 2001), (ProviderCooldown::Hold{2005, 429}));
}

TEST(ProviderCooldown, LengthsThatAreNotPositiveAndFiniteRecordNothing) {
    ProviderCooldown table;
    // An infinite length would block the provider for good, and comparisons with NaN are false, so
    // such values have to be turned away before an end time is computed.
    for (double seconds : {0.0, -5.0, inf, -inf, nan}) {
        table.hold("k", seconds, 429, 100);
        EXPECT_FALSE(table.hold("k", 100)) << seconds;
    }
}

// The holds one program's TMDB clients share come from the clients' maker:
// a hold placed through one client stops the next, while another program's
// maker (another table) is not held.
TEST(ProviderCooldown, TheClientsOfOneMakerShareItsTable) {
    test::FakeService fake;
    // The stated 30 seconds exceeds the 8 a client waits within a call, so the first call ends
    // after one request and leaves a hold. The second reply remains for whoever asks next.
    fake.script("/3/configuration", {test::FakeReply::withStatus(503, {{"Retry-After", "30"}}),
                                     test::FakeReply::json("{}")});
    // The key comes from the environment for the length of this scope, so both makers use the same
    // credential.
    test::EnvScope key(TMDB::keyVariable, "shared-key");
    Defaults settings("metadata-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    settings.set("orlen.tmdb.apiBase", fake.origin());
    // The hold of 30 s stands throughout: the clock does not move.
    auto clock = std::make_shared<ManualClock>();
    // Both makers get the same settings and clock. Host and credential match too, so the separate
    // cooldown tables are what tells them apart.
    MetadataClients program(settings, std::make_shared<MemoryKeychain>(), {}, clock);
    MetadataClients another(settings, std::make_shared<MemoryKeychain>(), {}, clock);
    // Makes one request and returns its error, or none on success. The pause is replaced by an
    // empty function, so a retry would not slow the test but would show in the request count.
    auto failure = [](TMDB& client) -> std::optional<TMDB::Err> {
        client.setPause([](double) {});
        try {
            client.get("configuration", {});
            return std::nullopt;
        } catch (const TMDB::Err& e) {
            return e;
        }
    };
    EXPECT_EQ(failure(*program.installedTMDB()), TMDB::Err::http(503));
    EXPECT_EQ(fake.count(), 1u);
    // The same error comes back, this time from the hold: the request count below has not moved.
    EXPECT_EQ(failure(*program.installedTMDB()), TMDB::Err::http(503));
    EXPECT_EQ(fake.count(), 1u) << "a client of the same program asked while the hold stood";
    // The other program is not held, so its request reaches the server and takes the second
    // scripted reply.
    EXPECT_EQ(failure(*another.installedTMDB()), std::nullopt);
    EXPECT_EQ(fake.count(), 2u);
}

}  // namespace
}  // namespace orlen
