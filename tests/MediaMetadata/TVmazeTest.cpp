/*
 * Runs the TVmaze client over its real transport against a local fake HTTP service, then feeds its
 * decoders and name matcher literal text. The request tests go through TVmazeRig, which points a
 * client at its own fake and records the waits between attempts, so attempts can be counted on the
 * fake and back-off read from the recorded list without sleeping. The pacing tests do take real
 * time: several clients share one RequestPacer, and the arrival times at the fake are compared.
 * Decoding, normalising and matching are called directly and need no service. The last test checks
 * that settings and environment reach the client that MetadataClients builds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "MediaMetadata/MetadataClients.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;

using Query = std::vector<std::pair<std::string, std::string>>;

// Seconds on the steady clock, subtracted from the arrival stamps in FakeService's requests; the
// difference means something only while both use the same clock and unit.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A show object of TVmaze's API.
std::string tvmazeShowBody(int id, const std::string& extra = "") {
    // The extra text is pasted in just before the closing brace, so it must be empty or begin with
    // a comma, as in ,"_embedded":{...}; otherwise the object is not valid JSON.
    return R"({"id":)" + std::to_string(id) + R"(,"name":"Show )" + std::to_string(id) +
           R"(","status":"Running","premiered":"2011-04-17","url":"https://www.tvmaze.com/shows/)" +
           std::to_string(id) + R"(","network":{"name":"HBO","country":{"code":"US"}},"summary":"<p>x</p>")" + extra +
           "}";
}

// The answers of the real transport, with a zero-length body turned into
// none: the "200 without a body" that libcurl never reports.
class BodilessTransport final : public TVmaze::Transport {
public:
    TVmaze::Answer get(const std::string& url, double limit) override {
        auto answer = inner_->get(url, limit);
        // An empty string and no body at all are different answers to the client: the first counts
        // as a reply, the second as a failed attempt.
        if (answer.body && answer.body->empty()) answer.body.reset();
        return answer;
    }

private:
    std::shared_ptr<TVmaze::Transport> inner_ = TVmaze::over();
};

// One client of one fake, with its own pacer (real) and its pauses recorded
// instead of slept.
struct TVmazeRig {
    // The client keeps a callback that captures this, so a rig has to stay where it was built; the
    // mutex member already rules out copying. The callback uses lock and pauses, which are
    // constructed after client, so it may run only once the constructor is done. requestWait is
    // the time limit handed to the client, shortened by the time-out case.
    explicit TVmazeRig(std::shared_ptr<TVmaze::Transport> transport = TVmaze::over(), double requestWait = TVmaze::requestLimit)
        : client(std::move(transport), pacer, *ServiceBase::parse(fake.origin()), Clock::system(),
                 {[this](double s) {
                      std::lock_guard g(lock);
                      pauses.push_back(s);
                  },
                  requestWait}) {}
    // Runs the call and hands back the TVmaze error it threw, or nullopt if it returned normally.
    // An exception of another type is not caught here and fails the test.
    template <class F>
    std::optional<TVmaze::Err> failure(F call) {
        try {
            call();
            return std::nullopt;
        } catch (const TVmaze::Err& e) {
            return e;
        }
    }
    // Returns a copy made under the lock, so the caller can walk it while the client goes on
    // recording.
    std::vector<double> paused() {
        std::lock_guard g(lock);
        return pauses;
    }

    // Declaration order matters: client is initialised from fake.origin() and pacer, so both must
    // stand above it.
    FakeService fake;
    // A pacer per rig keeps one case from delaying the next; requests within a rig are still
    // spaced in real time.
    RequestPacer pacer{TVmaze::pacingFloor};
    TVmaze client;
    std::mutex lock;
    std::vector<double> pauses;
};

// Each block builds its own rig, so request counts and pauses start from zero, and the trace text
// names the block when a check fails.
TEST(TVmazeRequests, StatusesAttemptsAndPauses) {
    {
        SCOPED_TRACE("three 429");
        TVmazeRig rig;
        rig.fake.route("/shows/1", FakeReply::withStatus(429));
        // A 429 is retried until three attempts are used up, and only then does the last status
        // come out as the error.
        EXPECT_EQ(rig.failure([&] { rig.client.show(1, false); }), TVmaze::Err::http(429));
        EXPECT_EQ(rig.fake.count(), 3u);
        auto pauses = rig.paused();
        // Three attempts have two gaps; nothing is waited after the last one.
        ASSERT_EQ(pauses.size(), 2u);
        // Both waits lie in the same range of 10 to 11 s: unlike the pauses after time-outs, they
        // do not grow from one attempt to the next.
        for (double p : pauses) EXPECT_TRUE(p >= 10 && p <= 11) << p;
    }
    {
        SCOPED_TRACE("500 then 200");
        TVmazeRig rig;
        // The scripted replies are used in turn, so the first attempt meets the 500 and the second
        // gets the show.
        rig.fake.script("/shows/1", {FakeReply::withStatus(500), FakeReply::json(tvmazeShowBody(1))});
        auto show = rig.client.show(1, false);
        ASSERT_TRUE(show);
        EXPECT_EQ(show->name, "Show 1");
        auto pauses = rig.paused();
        ASSERT_EQ(pauses.size(), 1u);
        EXPECT_TRUE(pauses[0] >= 2 && pauses[0] <= 3) << pauses[0];
    }
    {
        SCOPED_TRACE("404 is none, or an empty search");
        TVmazeRig rig;
        // No route is set, so the fake answers each path with 404. That is a result rather than an
        // error, and it is not retried: four calls make four requests, the lookup stopping after
        // its first one.
        EXPECT_EQ(rig.client.show(1, true), std::nullopt);
        EXPECT_EQ(rig.client.lookup("tt0944947", true), std::nullopt);
        EXPECT_TRUE(rig.client.search("anything", 5).empty());
        EXPECT_EQ(rig.client.singleGuess("anything"), std::nullopt);
        EXPECT_EQ(rig.fake.count(), 4u);
        EXPECT_TRUE(rig.paused().empty());
    }
    {
        SCOPED_TRACE("401 at once");
        TVmazeRig rig;
        rig.fake.route("/shows/1", FakeReply::withStatus(401));
        // A 401 would not change on a second try, so one request is all that is sent.
        EXPECT_EQ(rig.failure([&] { rig.client.show(1, false); }), TVmaze::Err::http(401));
        EXPECT_EQ(rig.fake.count(), 1u);
    }
    {
        SCOPED_TRACE("three time-outs");
        // The limit is cut to 0.2 s so that three hanging requests end quickly. The message still
        // says 25 s, because its text does not follow the limit passed in.
        TVmazeRig rig(TVmaze::over(), 0.2);
        FakeReply hang;
        hang.hang = true;
        rig.fake.route("/shows/1", hang);
        auto failed = rig.failure([&] { rig.client.show(1, false); });
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->description(), "network: timed out after 25 s");
        EXPECT_EQ(rig.fake.count(), 3u);
        auto pauses = rig.paused();
        ASSERT_EQ(pauses.size(), 2u);
        // The lower bound doubles from one pause to the next, 2 s and then 4 s, with up to one
        // second on top.
        EXPECT_TRUE(pauses[0] >= 2 && pauses[0] <= 3) << pauses[0];
        EXPECT_TRUE(pauses[1] >= 4 && pauses[1] <= 5) << pauses[1];
    }
    {
        SCOPED_TRACE("three 200s without a body");
        TVmazeRig rig(std::make_shared<BodilessTransport>());
        rig.fake.route("/shows/1", FakeReply::json(""));
        // A 200 without a body uses up all three attempts, and the error then carries the status
        // of the last answer, hence http(200).
        EXPECT_EQ(rig.failure([&] { rig.client.show(1, false); }), TVmaze::Err::http(200));
        EXPECT_EQ(rig.fake.count(), 3u);
    }
    {
        SCOPED_TRACE("a zero-length 200 is a body");
        TVmazeRig rig;
        rig.fake.route("/shows/1", FakeReply::json(""));
        // An empty body is handed through as a successful answer; it is only the decoder behind
        // show() that rejects it. Decode errors are not retried, so the two calls make two
        // requests.
        EXPECT_EQ(rig.client.get("shows/1", {}), std::optional<std::string>(""));
        auto failed = rig.failure([&] { rig.client.show(1, false); });
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->kind(), TVmaze::Err::Kind::decode);
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix; what follows it is left open.
        EXPECT_EQ(failed->description().rfind("could not read TVmaze's answer: ", 0), 0u) << failed->description();
        EXPECT_EQ(rig.fake.count(), 2u);
    }
    {
        SCOPED_TRACE("nobody listening: the transport's words");
        TVmazeRig rig;
        // The client already holds the address, so after the stop its connections fail outright.
        rig.fake.stop();
        auto failed = rig.failure([&] { rig.client.show(1, false); });
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->kind(), TVmaze::Err::Kind::network);
        EXPECT_FALSE(failed->text().empty());
        EXPECT_NE(failed->text(), "timed out after 25 s");
        // Two pauses mean three attempts: a failed connection is retried just as a time-out is.
        EXPECT_EQ(rig.paused().size(), 2u);
    }
}

TEST(TVmazeRequests, RoutesAndQueryItemsInTheirOrder) {
    TVmazeRig rig;
    // The space makes the path unusable in a URL, and the call fails before anything is sent. The
    // count of zero also matters below, where the list of sent requests is compared from its first
    // entry.
    EXPECT_EQ(rig.failure([&] { rig.client.get("shows/ 1", {}); }), TVmaze::Err::network("could not build query URL"));
    EXPECT_EQ(rig.fake.count(), 0u);

    // A lookup takes two requests: the first turns the IMDb id into a TVmaze id, the second
    // fetches that show with its embedded parts. Only the second reply here holds an episode, so
    // finding one proves the result was read from it.
    rig.fake.route("/lookup/shows", FakeReply::json(tvmazeShowBody(82)));
    rig.fake.route("/shows/82", FakeReply::json(tvmazeShowBody(
                                    82, R"(,"_embedded":{"episodes":[{"season":1,"number":1,"name":"Winter"}]})")));
    auto show = rig.client.lookup("tt0944947", true);
    ASSERT_TRUE(show);
    EXPECT_EQ(show->tvmazeID, 82);
    ASSERT_EQ(show->episodes.size(), 1u);
    EXPECT_EQ(show->episodes[0].name, "Winter");
    rig.client.lookup("tt0944947", false);
    std::string list = "[";
    // Ten hits with ids 0 to 9, more than the three asked for. The expected query holds no limit,
    // so it is the client that cuts the list, keeping the service's order: the third hit has id 2.
    for (int i = 0; i < 10; ++i) list += (i ? "," : "") + ("{\"score\":1,\"show\":" + tvmazeShowBody(i) + "}");
    rig.fake.route("/search/shows", FakeReply::json(list + "]"));
    auto found = rig.client.search("game of thrones", 3);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].tvmazeID, 2);
    rig.fake.route("/singlesearch/shows", FakeReply::json(tvmazeShowBody(5)));
    EXPECT_EQ(rig.client.singleGuess("x & y")->tvmazeID, 5);

    // The key embed[] is repeated, so the query is a list of pairs; a map would keep just one of
    // them. The order is part of the comparison.
    const Query episodes{{"embed[]", "nextepisode"}, {"embed[]", "previousepisode"}, {"embed[]", "episodes"}};
    const Query noEpisodes{{"embed[]", "nextepisode"}, {"embed[]", "previousepisode"}};
    const std::pair<std::string, Query> expected[] = {
        {"/lookup/shows", {{"imdb", "tt0944947"}}}, {"/shows/82", episodes},
        {"/lookup/shows", {{"imdb", "tt0944947"}}}, {"/shows/82", noEpisodes},
        {"/search/shows", {{"q", "game of thrones"}}}, {"/singlesearch/shows", {{"q", "x & y"}}},
    };
    // Six requests in all: two for each lookup, one for the search and one for the single guess.
    auto sent = rig.fake.requests();
    ASSERT_EQ(sent.size(), std::size(expected));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].method, "GET");
        EXPECT_EQ(sent[i].path, expected[i].first) << i;
        // The values are compared after decoding. Had the & in "x & y" gone out unescaped, it
        // would have split the value into two items.
        EXPECT_EQ(sent[i].query, expected[i].second) << i;
        EXPECT_EQ(sent[i].body, "");
    }
    EXPECT_EQ(sent[1].target.find("/shows/82?"), 0u);
}

// The lookup's second request can fail in its own way, and its outcome becomes that of the whole
// lookup.
TEST(TVmazeRequests, ALookupFailsWithEitherOfItsRequests) {
    TVmazeRig rig;
    rig.fake.route("/lookup/shows", FakeReply::json(tvmazeShowBody(82)));
    EXPECT_EQ(rig.client.lookup("tt1", false), std::nullopt);  // the show is gone: 404
    rig.fake.route("/shows/82", FakeReply::withStatus(403));
    EXPECT_EQ(rig.failure([&] { rig.client.lookup("tt1", false); }), TVmaze::Err::http(403));
    // Without an id there is nothing to ask for next, so the lookup ends with a decode error after
    // one request.
    rig.fake.route("/lookup/shows", FakeReply::json(R"({"name":"no id"})"));
    auto failed = rig.failure([&] { rig.client.lookup("tt1", false); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), TVmaze::Err::Kind::decode);
    // Two requests for the lookup ending in 404, two for the one ending in 403, which is not
    // retried, and one for the reply without an id: 2 + 2 + 1 = 5.
    EXPECT_EQ(rig.fake.count(), 5u);
}

TEST(TVmazePacing, TheFirstRequestGoesAtOnceAndTwoThreadsHalfASecondApart) {
    FakeService fake;
    fake.route("/shows/1", FakeReply::json(tvmazeShowBody(1)));
    RequestPacer pacer{TVmaze::pacingFloor};
    const auto base = *ServiceBase::parse(fake.origin());
    double before = steadyNow();
    // Every call in this test uses a fresh client, so the spacing can come only from the shared
    // pacer.
    TVmaze(TVmaze::over(), pacer, base, Clock::system()).show(1, false);
    ASSERT_TRUE(fake.waitForRequests(1));
    // The bound is below the half second between starts, so a pacer that also held back the first
    // request would fail here.
    EXPECT_LT(fake.requests()[0].at - before, 0.4);

    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { TVmaze(TVmaze::over(), pacer, base, Clock::system()).show(1, false); });
    // The threads are joined before the next ASSERT, which returns from the test on failure;
    // destroying a thread that is still joinable would end the whole program.
    for (auto& t : threads) t.join();
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 3u);
    // Arrival times at the fake, with slack for delivery on a loaded machine;
    // unpaced, the two threads would arrive together.
    EXPECT_GE(sent[1].at - sent[0].at, 0.45);
    EXPECT_GE(sent[2].at - sent[1].at, 0.45);
}

TEST(TVmazePacing, NoTenSecondsHoldMoreThanTwentyStarts) {
    FakeService fake;
    fake.route("/shows/1", FakeReply::json(tvmazeShowBody(1)));
    RequestPacer pacer{TVmaze::pacingFloor};
    const auto base = *ServiceBase::parse(fake.origin());
    std::vector<std::thread> threads;
    // 9 + 8 + 8 = 25 calls, enough for several windows of 21 starts. The count is captured by
    // value because the loop variable changes while the threads run. With about half a second
    // between starts, the test needs some 12 s.
    for (int calls : {9, 8, 8})
        threads.emplace_back([&, calls] {
            TVmaze client(TVmaze::over(), pacer, base, Clock::system());
            for (int i = 0; i < calls; ++i) client.show(1, false);
        });
    for (auto& t : threads) t.join();
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 25u);
    std::vector<double> at;
    for (auto& r : sent) at.push_back(r.at);
    // The check compares positions in time order, whichever thread a request came from.
    std::sort(at.begin(), at.end());
    // The 21st start after any start lies 10 s after it or later (slack for
    // delivery as above).
    for (std::size_t i = 0; i + 20 < at.size(); ++i) EXPECT_GE(at[i + 20] - at[i], 9.95) << i;
}

TEST(TVmazeReplies, OutletsEpisodesAndTheirAbsences) {
    // One reply with many gaps at once: both kinds of outlet, null and empty texts, and episodes
    // lacking a season or a number.
    auto show = TVmaze::decodeShow(R"({"id":1,"name":"Both","network":{"name":"HBO","country":{"code":"US"}},
        "webChannel":{"name":"Max","country":{"code":"GB"}},"externals":{"imdb":"tt1","thetvdb":121361,"tvrage":null},
        "_embedded":{"nextepisode":{"number":3,"name":"No season"},
                     "previousepisode":{"season":1,"number":2,"name":null,"airdate":"","airtime":"","airstamp":"2024-01-01T01:00:00+00:00"},
                     "episodes":[{"season":1,"name":"Special","airdate":"2024-01-05","airtime":"21:00","airstamp":"2024-01-06T02:00:00+00:00"},
                                 {"number":9},{"season":1,"number":2,"runtime":60}]}})");
    // With both a web channel and a network present, the web channel decides kind, outlet and
    // country.
    EXPECT_EQ(show.kind, TVmazeAiring::Kind::streaming);
    EXPECT_EQ(show.outlet, "Max");
    EXPECT_EQ(show.country, "GB");
    EXPECT_EQ(show.imdb, "tt1");
    EXPECT_EQ(show.thetvdb, 121361);
    // An episode without a season is dropped, here leaving no next episode, while the rest of the
    // reply is still read.
    EXPECT_EQ(show.next, std::nullopt);
    ASSERT_TRUE(show.previous);
    // A null name becomes an empty text, but an empty air date becomes no date.
    EXPECT_EQ(show.previous->name, "");
    EXPECT_EQ(show.previous->airDate, std::nullopt);
    EXPECT_EQ(show.previous->airstamp, "2024-01-01T01:00:00+00:00");
    EXPECT_FALSE(show.previous->hasTime);
    // The air stamp is kept as text, yet with an empty airtime it gives no instant: the time of
    // day in it is not taken as known.
    EXPECT_EQ(show.previous->instant(), std::nullopt);
    // Of the three rows, the one with only a number goes for want of a season. A missing number is
    // no reason to drop a row, as the special shows.
    ASSERT_EQ(show.episodes.size(), 2u);
    // The show's kind, outlet and country are repeated in each airing, so an airing can be used
    // without its show.
    EXPECT_EQ(show.episodes[0], (TVmazeAiring{1, std::nullopt, "Special", "2024-01-05", "2024-01-06T02:00:00+00:00", true,
                                              TVmazeAiring::Kind::streaming, "Max", "GB"}));
    // Without a number the code falls back on the name after the season.
    EXPECT_EQ(show.episodes[0].code(), "S1 Special");
    EXPECT_EQ(show.episodes[1].number, 2);

    // An empty webChannel object still makes the show streaming, and the network's name is not
    // borrowed to fill the gap. A null webChannel counts as absent, so the network is used; with
    // neither, the kind is broadcast with no outlet.
    const std::tuple<const char*, TVmazeAiring::Kind, std::optional<std::string>, std::optional<std::string>> outlets[] = {
        {R"("network":{"name":"HBO","country":{"code":"US"}},"webChannel":{})", TVmazeAiring::Kind::streaming, std::nullopt,
         std::nullopt},
        {R"("network":{"name":"HBO","country":null},"webChannel":null)", TVmazeAiring::Kind::broadcast, "HBO", std::nullopt},
        {R"("network":null)", TVmazeAiring::Kind::broadcast, std::nullopt, std::nullopt},
        {R"("other":1)", TVmazeAiring::Kind::broadcast, std::nullopt, std::nullopt},
    };
    for (auto& [members, kind, outlet, country] : outlets) {
        auto s = TVmaze::decodeShow(std::string(R"({"id":2,"name":"N",)") + members +
                                    R"(,"_embedded":{"nextepisode":{"season":2,"number":1}}})");
        EXPECT_EQ(s.kind, kind) << members;
        EXPECT_EQ(s.outlet, outlet) << members;
        EXPECT_EQ(s.country, country) << members;
        ASSERT_TRUE(s.next) << members;
        // The next episode must carry the same three values as the show it came in.
        EXPECT_EQ(s.next->kind, kind);
        EXPECT_EQ(s.next->outlet, outlet);
        EXPECT_EQ(s.next->country, country);
        EXPECT_TRUE(s.episodes.empty());
    }
}

TEST(TVmazeReplies, ARowOfTheWrongShapeFailsTheWholeReply) {
    // Unknown members are ignored and the score may be missing; a hit needs only its show.
    auto hits = TVmaze::decodeSearch(R"([{"score":0.9,"show":{"id":1,"name":"A"}},{"show":{"id":2,"name":"B"},"x":[]}])");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].name, "B");
    EXPECT_TRUE(TVmaze::decodeSearch("[]").empty());

    // In the first body the first row is sound and the second has no show: no partial list is
    // returned, the whole reply fails.
    const char* badSearches[] = {R"([{"show":{"id":1,"name":"A"}},{"score":1}])", R"([{"show":null}])", R"({"show":{}})",
                                 "not json"};
    for (const char* body : badSearches) {
        try {
            TVmaze::decodeSearch(body);
            ADD_FAILURE() << body;
        } catch (const TVmaze::Err& e) {
            EXPECT_EQ(e.kind(), TVmaze::Err::Kind::decode) << body;
        }
    }
    // Absent or null members are tolerated elsewhere, but a value of the wrong type is an error at
    // any depth. The row with the numeric airtime has no season and would be dropped if well
    // formed; its wrong type still fails the show.
    const char* badShows[] = {
        R"({"id":"1","name":"A"})",
        R"({"id":1})",
        R"({"id":1.5,"name":"A"})",
        R"({"id":1,"name":"A","status":3})",
        R"({"id":1,"name":"A","network":{"name":"HBO","country":{"code":1}}})",
        R"({"id":1,"name":"A","webChannel":"Max"})",
        R"({"id":1,"name":"A","externals":{"thetvdb":"121361"}})",
        R"({"id":1,"name":"A","_embedded":{"episodes":[{"season":"1"}]}})",
        R"({"id":1,"name":"A","_embedded":{"episodes":[{"number":1,"airtime":5}]}})",
        R"({"id":1,"name":"A","_embedded":{"nextepisode":[]}})",
        R"([])",
    };
    for (const char* body : badShows) {
        try {
            TVmaze::decodeShow(body);
            ADD_FAILURE() << body;
        } catch (const TVmaze::Err& e) {
            EXPECT_EQ(e.kind(), TVmaze::Err::Kind::decode) << body;
            EXPECT_EQ(e.description().rfind("could not read TVmaze's answer: ", 0), 0u);
        }
    }
}

TEST(TVmazeNames, NormalFormAndConfidentMatch) {
    // Punctuation goes without leaving a gap, so "Grey's" becomes "greys", and runs of spaces
    // shrink to one, so "Law & Order" has a single space left. Underscores stay, and letters
    // beyond ASCII are lowered too. The no-break and em spaces count as spaces. A lone closing
    // line break is kept, while one after a space is removed with it.
    const std::pair<const char*, const char*> forms[] = {
        {"  The Office: US  Edition ", "the office us edition"},
        {"Law & Order", "law order"},
        {"Grey's Anatomy", "greys anatomy"},
        {"Ending\n", "ending\n"},
        {"Ending \n", "ending"},
        {"!!!", ""},
        {"\tCAFÉ_Noir\u00a0", "café_noir"},
        {"Ünïcödé 3\u2003\u2003Ⅻ", "ünïcödé 3 ⅻ"},
    };
    for (auto& [text, form] : forms) EXPECT_EQ(TVmaze::normalize(text), form) << text;

    auto named = [](std::int64_t id, std::string name, std::optional<std::string> premiered) {
        TVmazeShow s;
        s.tvmazeID = id;
        s.name = std::move(name);
        s.premiered = std::move(premiered);
        return s;
    };
    // Shows 1 to 4 share the normal form "the office" and differ only in their premiere; show 5
    // has a form of its own.
    const std::vector<TVmazeShow> shows = {named(1, "The Office", "2005-03-24"), named(2, "the office!", "2001-07-09"),
                                           named(3, "The Office", std::nullopt), named(4, "The Office", "200"),
                                           named(5, "Office", "2005-01-01")};
    auto match = [&](const char* name, std::optional<std::string> year) {
        auto found = TVmaze::confidentMatch(name, std::move(year), shows);
        // No show in the list has id 0, so 0 can stand for no match.
        return found ? found->tvmazeID : 0;
    };
    // Four shows fit and no year tells them apart, so none is chosen. A year of 2005 leaves show
    // 1, and 2001 leaves show 2.
    EXPECT_EQ(match("THE OFFICE", std::nullopt), 0);
    EXPECT_EQ(match("The Office", "2005"), 1);
    EXPECT_EQ(match("The Office", "2001"), 2);
    // Show 4 premiered in "200", the same text, but three digits do not count as a year.
    EXPECT_EQ(match("The Office", "200"), 0);
    EXPECT_EQ(match("The Office", ""), 0);
    // Whole names are compared: "the office" does not match "office", which leaves show 5 alone
    // and needs no year.
    EXPECT_EQ(match("office", std::nullopt), 5);
    // This name has an empty normal form, which matches nothing.
    EXPECT_EQ(match("?!", std::nullopt), 0);
}

TEST(TVmazeSettings, CreditsAndTheBaseAddressFromSettingsAndTheEnvironment) {
    EXPECT_STREQ(TVmaze::attribution, "Schedule data from TVmaze (CC BY-SA 4.0)");
    EXPECT_STREQ(TVmaze::modificationNote, "Air times shown in your time zone; dates as published.");
    Defaults settings("tvmaze-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    auto credits = TVmaze::Credits::configured(settings);
    EXPECT_EQ(credits.siteURL, "https://www.tvmaze.com/");
    EXPECT_EQ(credits.licenseURL, "https://creativecommons.org/licenses/by-sa/4.0/");
    // One address is given without a closing slash and one with it; both come out with exactly one
    // before the path.
    settings.set("orlen.tvmaze.site", "https://tv.example.org");
    settings.set("orlen.tvmaze.licenseSite", "https://licences.example.org/");
    credits = TVmaze::Credits::configured(settings);
    EXPECT_EQ(credits.siteURL, "https://tv.example.org/");
    EXPECT_EQ(credits.licenseURL, "https://licences.example.org/licenses/by-sa/4.0/");

    EXPECT_EQ(TVmaze::configuredBase(settings, {}).origin(), "https://api.tvmaze.com");
    settings.set("orlen.tvmaze.base", "http://127.0.0.1:8100/");
    EXPECT_EQ(TVmaze::configuredBase(settings, {}).origin(), "http://127.0.0.1:8100");
    // The environment variable wins over the stored setting.
    EXPECT_EQ(TVmaze::configuredBase(settings, {{TVmaze::baseVariable, "http://[::1]:8200"}}).origin(), "http://[::1]:8200");
    // Plain http off loopback does not read: the setting holds.
    EXPECT_EQ(TVmaze::configuredBase(settings, {{TVmaze::baseVariable, "http://tv.example.org"}}).origin(),
              "http://127.0.0.1:8100");

    FakeService fake;
    fake.route("/shows/7", FakeReply::json(tvmazeShowBody(7)));
    // The variable must win here as well, since the settings still hold the address on port 8100.
    MetadataClients program(settings, std::make_shared<MemoryKeychain>(), {{TVmaze::baseVariable, fake.origin()}},
                            Clock::system());
    EXPECT_EQ(program.tvmazeBase().origin(), fake.origin());
    EXPECT_EQ(program.tvmaze()->show(7, false)->name, "Show 7");
    // Twenty gaps of 0.525 s make 10.5 s, so a 21st start falls outside any ten seconds.
    EXPECT_EQ(program.tvmazePacer().floor(), 0.525);
    EXPECT_EQ(program.tvmazeCredits().siteURL, "https://tv.example.org/");
}

}  // namespace
}  // namespace orlen
