/*
 * Drives the Streaming Availability client from request to decoded arrival, using a fake local
 * service in place of the real one. The request tests look at what reached that service and at how
 * statuses, pauses and timeouts become errors. The decoding tests hand reply text straight to the
 * decoder and separate faults that drop one row from faults that reject the whole reply. The last
 * tests cover where the API key comes from, using the session keyring, a blocking keychain and one
 * in memory. The keyring tests share one stored item, so they clear it before and after.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "MediaMetadata/MetadataClients.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"
#include "MediaMetadata/StreamingAvailability.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/SecretKeychain.hpp"
#include "support/FakeService.hpp"
#include "support/Keyring.hpp"
#include "support/TestEnv.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using SA = StreamingAvailability;
using test::FakeReply;
using test::FakeService;

// A failure of a call, or none when it returned.
template <class F>
std::optional<SA::Err> failureOf(F call) {
    // Only the client's own error type is caught. Any other exception passes through and fails the
    // test, so a wrong error type cannot look like an expected failure.
    try {
        call();
        return std::nullopt;
    } catch (const SA::Err& e) {
        return e;
    }
}

// Points a client at the fake service with a fixed clock. The address is dereferenced unchecked,
// so the fake's origin must be one that parses. Tests that need another wait or clock change the
// returned setup.
SA::Setup setupFor(const FakeService& fake, double requestWait = SA::requestLimit) {
    SA::Setup setup;
    setup.base = *ServiceBase::parse(fake.origin());
    setup.requestWait = requestWait;
    setup.now = [] { return 1'700'000'000.0; };
    return setup;
}

// The answers of the real transport, with a zero-length body turned into
// none: the "200 without a body" that libcurl never reports.
class NoBodyTransport final : public SA::Transport {
public:
    // Only a body that is present and empty is changed; other answers pass through as they came.
    SA::Answer get(const std::string& url, const SA::Query& headers, double limit) override {
        auto answer = inner_->get(url, headers, limit);
        if (answer.body && answer.body->empty()) answer.body.reset();
        return answer;
    }

private:
    std::shared_ptr<SA::Transport> inner_ = SA::over();
};

// One accepted row with more pages to follow. The cursor contains a space and an ampersand, so it
// would be damaged if it were treated as query text while being read.
const char* const onePage = R"({"changes":[{"changeType":"new","showId":"1","service":{"id":"netflix","name":"Netflix"},
    "streamingOptionType":"subscription","timestamp":1700000000}],
    "shows":{"1":{"title":"The Matrix","tmdbId":"movie/603"}},"hasMore":true,"nextCursor":"c 2&x"})";

TEST(StreamingAvailabilityRequests, TheChangesRouteCarriesTheKeyAndItsQueryInOrder) {
    FakeService fake;
    fake.route("/v4/changes", FakeReply::json(onePage));
    // The key has characters that URL encoding would alter. It travels as a header and has to
    // arrive exactly as given.
    SA client("k3y with/odd+chars=", SA::over(), setupFor(fake));
    std::vector<std::string> catalogs{"netflix.subscription", "prime.subscription"};

    // The fractional start instant is cut, not rounded: 1700000000.9 is sent as 1700000000. The
    // cursor holds a space, slash, plus and equals sign, and must read the same after the service
    // has decoded the query.
    auto page = client.filmChanges(SA::ChangeKind::new_, catalogs, 1700000000.9, "c 1/+=");
    ASSERT_EQ(page.arrivals.size(), 1u);
    EXPECT_EQ(page.arrivals[0].tmdbMovieID, 603);
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.nextCursor, "c 2&x");
    client.filmChanges(SA::ChangeKind::upcoming, SA::defaultCatalogList(), std::nullopt, std::nullopt);

    auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    using Query = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("x-api-key"), "k3y with/odd+chars=");
    // Comparing lists of pairs fixes the order of the parameters as well as their values.
    EXPECT_EQ(requests[0].query, (Query{{"country", "us"},
                                        {"change_type", "new"},
                                        {"item_type", "show"},
                                        {"show_type", "movie"},
                                        {"catalogs", "netflix.subscription,prime.subscription"},
                                        {"output_language", "en"},
                                        {"from", "1700000000"},
                                        {"order_direction", "desc"},
                                        {"cursor", "c 1/+="}}));
    // Without a start instant and cursor, the from, order_direction and cursor parameters are left
    // out entirely instead of being sent empty.
    EXPECT_EQ(requests[1].query,
              (Query{{"country", "us"},
                     {"change_type", "upcoming"},
                     {"item_type", "show"},
                     {"show_type", "movie"},
                     {"catalogs",
                      "netflix.subscription,prime.subscription,disney.subscription,hbo.subscription,"
                      "apple.subscription,paramount.subscription,peacock.subscription,hulu.subscription,"
                      "crunchyroll.subscription"},
                     {"output_language", "en"}}));
}

TEST(StreamingAvailabilityRequests, StatusesAndPausesAsErrors) {
    struct Case {
        const char* name;
        FakeReply reply;
        SA::Err expected;
    };
    // A 429 answer with the given Retry-After text, which decides between a short pause and a
    // used-up month.
    auto retryAfter = [](const char* value) { return FakeReply::withStatus(429, {{"Retry-After", value}}); };
    // The limit is 60 s, inclusive: up to there a 429 is a pause, from 61 it counts as the monthly
    // quota. Fractions round up, so 30.2 becomes 31 and the next request does not come too early.
    // A missing or unreadable header also means the quota. 204 is an error although it is a
    // success status, since no changes can be read from it.
    std::vector<Case> cases{
        {"a pause of 30 s", retryAfter("30"), SA::rateLimitedError(30)},
        {"a fraction rounds up", retryAfter("30.2"), SA::rateLimitedError(31)},
        {"60 s is still a pause", retryAfter("60"), SA::rateLimitedError(60)},
        {"61 s is the month", retryAfter("61"), SA::quotaError()},
        {"no header is the month", FakeReply::withStatus(429), SA::quotaError()},
        {"a header that does not read", retryAfter("soon"), SA::quotaError()},
        {"401", FakeReply::withStatus(401), SA::Err::http(401)},
        {"403", FakeReply::withStatus(403), SA::Err::http(403)},
        {"404", FakeReply::withStatus(404), SA::Err::http(404)},
        {"500", FakeReply::withStatus(500), SA::Err::http(500)},
        {"204", FakeReply::withStatus(204), SA::Err::http(204)},
        {"an empty 200 is a body that does not read", FakeReply::json(""),
         SA::Err::decode("the data is not valid JSON")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService fake;
        fake.route("/v4/changes", c.reply);
        SA client("k", SA::over(), setupFor(fake));
        EXPECT_EQ(failureOf([&] { client.filmChanges(SA::ChangeKind::upcoming, {"a"}, {}, {}); }), c.expected);
        // The client leaves repeating to its caller: even a pause or a 500 leads to a single
        // request.
        EXPECT_EQ(fake.count(), 1u) << "one attempt only";
    }
    {
        SCOPED_TRACE("a 200 without a body");
        FakeService fake;
        fake.route("/v4/changes", FakeReply::json(""));
        // With no body at all, the error is the status 200 itself; the zero-length body in the
        // table above is a decoding error instead.
        SA client("k", std::make_shared<NoBodyTransport>(), setupFor(fake));
        EXPECT_EQ(failureOf([&] { client.filmChanges(SA::ChangeKind::upcoming, {"a"}, {}, {}); }), SA::Err::http(200));
    }
    {
        SCOPED_TRACE("a Retry-After date is measured from the client's clock");
        FakeService fake;
        fake.route("/v4/changes", retryAfter("Sun, 06 Nov 1994 08:49:37 GMT"));
        auto setup = setupFor(fake);
        // The clock stands 45.5 s before the instant in the header, and the remaining time rounds
        // up to 46. Measured from the machine's own clock, a date in 1994 would be long past.
        setup.now = [] { return 784111777.0 - 45.5; };
        SA client("k", SA::over(), setup);
        EXPECT_EQ(failureOf([&] { client.filmChanges(SA::ChangeKind::upcoming, {"a"}, {}, {}); }),
                  SA::rateLimitedError(46));
    }
}

TEST(StreamingAvailabilityRequests, AHungServiceTimesOutAndAClosedOneIsTheNetwork) {
    FakeService fake;
    fake.route("/v4/changes", FakeReply{200, {}, "", 0, true});
    // The service takes the request but does not answer, so the 0.5 s wait ends the call. A longer
    // wait here would only slow the test.
    SA client("k", SA::over(), setupFor(fake, 0.5));
    auto failure = failureOf([&] { client.filmChanges(SA::ChangeKind::upcoming, {"a"}, {}, {}); });
    EXPECT_EQ(failure, SA::Err::network("timed out"));
    EXPECT_EQ(failure->description(), "network: timed out");

    // The address is taken while the service still runs; stopping it afterwards leaves a valid
    // address where nobody listens.
    auto setup = setupFor(fake);
    fake.stop();
    SA closed("k", SA::over(), setup);
    failure = failureOf([&] { closed.filmChanges(SA::ChangeKind::upcoming, {"a"}, {}, {}); });
    ASSERT_TRUE(failure);
    // Only the kind is compared, because the message of a failed connection is not fixed here,
    // unlike "timed out" above.
    EXPECT_EQ(failure->kind(), SA::Err::Kind::network);
}

TEST(StreamingAvailabilityErrors, DescriptionsAndConstants) {
    EXPECT_EQ(SA::Err::network("x").description(), "network: x");
    EXPECT_EQ(SA::Err::http(503).description(), "Streaming Availability returned HTTP 503");
    EXPECT_EQ(SA::Err::decode("y").description(), "could not read Streaming Availability's answer: y");
    EXPECT_EQ(SA::rateLimitedError(31).description(),
              "Streaming Availability asked for a pause of 31 seconds before the next request.");
    EXPECT_EQ(SA::noKeyError().description(),
              "no Streaming Availability key: paste one in Orlen \u25B8 Settings \u25B8 Watching");
    EXPECT_EQ(SA::quotaError().description(),
              "Streaming Availability's monthly request limit is used up (free plan: 1,000)");
    // Equality has to include the seconds, or the pause cases compared above would pass with any
    // length.
    EXPECT_NE(SA::rateLimitedError(30), SA::rateLimitedError(31));

    EXPECT_STREQ(SA::attribution, "Streaming availability by Movie of the Night");
    Defaults settings("sa", test::freshFolder("sa-settings"), Defaults::Mode::Memory);
    EXPECT_EQ(SA::attributionURL(settings), "https://www.movieofthenight.com/about/api");
    // The trailing slash of the setting does not lead to a double slash before "about/api".
    settings.set("orlen.streamingavailability.site", "https://credits.example.org/");
    EXPECT_EQ(SA::attributionURL(settings), "https://credits.example.org/about/api");

    // Some services have another channel name and some the same one, as tubi does. An unknown
    // service such as "max" gives no channel instead of its own ID.
    std::vector<std::pair<std::string, std::optional<std::string>>> channels{
        {"prime", "primevideo"}, {"disney", "disneyplus"}, {"hbo", "hbomax"}, {"paramount", "paramountplus"},
        {"apple", "appletv"},    {"tubi", "tubi"},         {"max", std::nullopt}, {"", std::nullopt}};
    for (auto& [service, channel] : channels) EXPECT_EQ(SA::channelForService(service), channel) << service;
}

// ---- Decoding ----

// A reply of `changes` (JSON rows) over `shows`.
std::string replyOf(const std::string& changes, const std::string& shows = R"({"s":{"title":"Film"}})",
                    const std::string& tail = "") {
    // The tail is pasted directly behind the shows, so it must bring its own leading comma.
    return R"({"changes":[)" + changes + R"(],"shows":)" + shows + tail + "}";
}

// One change row of show "s" on Netflix with `extra` members over the base.
std::string rowWith(const std::string& members) {
    // The members follow a comma, so they may not be empty. The show is always "s", which the
    // default shows of replyOf contain.
    return R"({"showId":"s","service":{"id":"netflix","name":"Netflix"},)" + members + "}";
}
// The smallest set of members that makes a row acceptable. The drop cases below each depart from a
// good row in one respect.
const std::string usual = R"("changeType":"new","streamingOptionType":"subscription","timestamp":5)";

TEST(StreamingAvailabilityDecoding, EachDropRuleDropsOnlyItsRow) {
    struct Case {
        const char* name;
        std::string row;
    };
    std::vector<Case> drops{
        {"another change type", rowWith(R"("changeType":"expiring","streamingOptionType":"subscription","timestamp":5)")},
        {"no timestamp", rowWith(R"("changeType":"new","streamingOptionType":"subscription")")},
        {"no offer", rowWith(R"("changeType":"new","timestamp":5)")},
        {"an unknown offer", rowWith(R"("changeType":"new","streamingOptionType":"lease","timestamp":5)")},
        {"an unknown show", R"({"showId":"nobody","service":{"id":"netflix"},)" + usual + "}"},
        {"an empty title", R"({"showId":"untitled","service":{"id":"netflix"},)" + usual + "}"},
        {"no title", R"({"showId":"bare","service":{"id":"netflix"},)" + usual + "}"},
    };
    // "untitled" and "bare" are known shows, so their rows are dropped for the title and not for
    // an unknown show.
    const std::string shows = R"({"s":{"title":"Film"},"untitled":{"title":""},"bare":{}})";
    for (auto& c : drops) {
        SCOPED_TRACE(c.name);
        // The faulty row stands between two good ones. Two arrivals prove that it neither fails
        // the page nor stops the reading, and also that the decoder keeps identical rows; removing
        // duplicates is left to the calendar.
        auto page = SA::decodeChanges(replyOf(rowWith(usual) + "," + c.row + "," + rowWith(usual), shows));
        ASSERT_EQ(page.arrivals.size(), 2u);
    }
    // With null shows the row's show is unknown, which drops the row but raises no error.
    EXPECT_TRUE(SA::decodeChanges(replyOf(rowWith(usual), "null")).arrivals.empty()) << "no shows";
    EXPECT_TRUE(SA::decodeChanges(R"({"changes":[]})").arrivals.empty());
}

TEST(StreamingAvailabilityDecoding, TheFieldsOfAnArrival) {
    // Each row carries its own special case: a full add-on offer, a subscription with a stray
    // add-on, an add-on offer without a name, and two with links of other schemes. The shows vary
    // the poster sizes and the form of the TMDB ID.
    const std::string body = R"json({"changes":[
        {"changeType":"upcoming","itemType":"show","showId":"82","showType":"movie",
         "service":{"id":"prime","name":"Prime Video"},"streamingOptionType":"addon",
         "addon":{"id":"starz","name":"Starz"},"timestamp":1700000000,"link":"https://www.primevideo.com/x"},
        {"changeType":"new","showId":"82","service":{"id":"hidive"},"streamingOptionType":"subscription",
         "addon":{"name":"Ignored"},"timestamp":7},
        {"changeType":"new","showId":"82","service":{"id":"someflix","name":""},"streamingOptionType":"addon",
         "timestamp":8,"link":"javascript:alert(1)"},
        {"changeType":"new","showId":"9","service":{"id":"tubi","name":"Tubi"},"streamingOptionType":"free",
         "timestamp":9,"link":"orlen://pair?c=1"},
        {"changeType":"new","showId":"10","service":{"id":"mubi"},"streamingOptionType":"buy",
         "timestamp":10,"link":"file:///etc/passwd"}],
      "shows":{"82":{"title":"Arrival","imdbId":"tt2543164","tmdbId":"movie/329865","releaseYear":2016,
                     "imageSet":{"verticalPoster":{"w480":"https://img/480","w240":"https://img/240"}}},
               "9":{"title":"Nine","tmdbId":"tv/5","imageSet":{"verticalPoster":{"w720":"https://img/b","w360":"https://img/a"}}},
               "10":{"title":"Ten","tmdbId":"movie/12a","imageSet":{"verticalPoster":{"w92":"javascript:x"}}}},
      "nextCursor":"n"})json";
    auto page = SA::decodeChanges(body);
    ASSERT_EQ(page.arrivals.size(), 5u);
    EXPECT_FALSE(page.hasMore) << "absent is false";
    EXPECT_EQ(page.nextCursor, "n");

    // The values follow the member order of Arrival. The poster is the w240 address although w480
    // is listed first, so the choice does not depend on the order in the reply.
    SA::Arrival first{"82", "Arrival", 2016, "tt2543164", 329865, "prime", "Prime Video", "primevideo",
                      SA::Access::addon, "Starz", SA::ChangeKind::upcoming, 1700000000,
                      "https://www.primevideo.com/x", "https://img/240"};
    EXPECT_EQ(page.arrivals[0], first);
    EXPECT_EQ(page.arrivals[0].accessLabel(), "With Starz on Prime Video");
    // The ID joins show, service, access, add-on and timestamp, so the same film offered through
    // another add-on or at another time gets a different ID.
    EXPECT_EQ(page.arrivals[0].id(), "82|prime|addon|Starz|1700000000");

    auto& hidive = page.arrivals[1];
    // A service without a name falls back to its ID; compare the next row, where a name is present
    // but empty.
    EXPECT_EQ(hidive.serviceName, "hidive");
    EXPECT_EQ(hidive.channelID, "hidive");
    EXPECT_EQ(hidive.addonName, std::nullopt) << "an add-on on a subscription row is ignored";
    EXPECT_EQ(hidive.link, std::nullopt);

    auto& unknown = page.arrivals[2];
    EXPECT_EQ(unknown.serviceName, "") << "an empty name is kept";
    EXPECT_EQ(unknown.channelID, std::nullopt);
    EXPECT_EQ(unknown.addonName, std::nullopt);
    // The label has a general wording for an unnamed add-on, and the empty service name leaves it
    // ending in a space.
    EXPECT_EQ(unknown.accessLabel(), "With an add-on on ");
    EXPECT_EQ(unknown.link, std::nullopt) << "a script address is no link";

    EXPECT_EQ(page.arrivals[3].link, std::nullopt) << "the application's own scheme is no link";
    EXPECT_EQ(page.arrivals[3].posterURL, "https://img/a") << "the smallest address";
    // "tv/5" is a valid ID, but of a series, so it gives no movie ID.
    EXPECT_EQ(page.arrivals[3].tmdbMovieID, std::nullopt);
    EXPECT_EQ(page.arrivals[4].link, std::nullopt);
    // A script address is refused for posters just as it is for links.
    EXPECT_EQ(page.arrivals[4].posterURL, std::nullopt);
    // The digits of "movie/12a" are not followed by the end, so the whole ID is refused instead of
    // being read as 12.
    EXPECT_EQ(page.arrivals[4].tmdbMovieID, std::nullopt);
}

TEST(StreamingAvailabilityDecoding, MembersNotReadAreIgnoredWhateverTheirShape) {
    // Names the decoder does read, such as changes, shows, title, link and timestamp, appear here
    // in other places with the wrong types. A member therefore counts by its full path; matching
    // by name alone would fail on "title":[] or take a wrong value.
    const std::string body = R"json({"meta":{"changes":7,"shows":[1,{"title":2}]},"changes":[
        {"extra":[[{"timestamp":"x"}],null],"changeType":"new","showId":"s","service":{"id":"hulu",
         "imageSet":{"name":5},"homePage":"h"},"streamingOptionType":"free","timestamp":3,"more":{"link":1}}],
      "shows":{"s":{"streamingOptions":{"us":[{"link":7,"title":[]}]},"title":"Kept","cast":["a"],
                    "imageSet":{"horizontalPoster":{"w1":1},"verticalPoster":{"w92":"https://p/92"}}}},
      "hasMore":true,"tail":"x"})json";
    auto page = SA::decodeChanges(body);
    ASSERT_EQ(page.arrivals.size(), 1u);
    EXPECT_EQ(page.arrivals[0].title, "Kept");
    EXPECT_EQ(page.arrivals[0].serviceName, "hulu");
    EXPECT_EQ(page.arrivals[0].posterURL, "https://p/92");
    EXPECT_TRUE(page.hasMore);
    // White space after the reply is allowed. The loop below shows that another character there, a
    // missing last brace or no text at all is refused.
    EXPECT_EQ(SA::decodeChanges(body + " ").arrivals.size(), 1u);
    for (std::string bad : {body + "x", body.substr(0, body.size() - 1), std::string()}) {
        auto failure = failureOf([&] { SA::decodeChanges(bad); });
        EXPECT_EQ(failure, SA::Err::decode("the data is not valid JSON")) << bad;
    }
}

TEST(StreamingAvailabilityDecoding, RepliesThatDoNotReadFailWhole) {
    // These faults concern the shape of the reply, so they fail it whole, unlike the dropped rows
    // above. A missing timestamp drops a row, for example, but 5.5 as a timestamp is an error. The
    // numeric title belongs to show "t", which no row uses, and it still fails the reply.
    std::vector<std::pair<const char*, std::string>> cases{
        {"no changes", R"({"shows":{}})"},
        {"not JSON", "<html>"},
        {"an array", "[]"},
        {"a fractional timestamp", replyOf(rowWith(R"("changeType":"new","streamingOptionType":"free","timestamp":5.5)"))},
        {"a service without id", replyOf(R"({"changeType":"new","showId":"s","service":{}})")},
        {"a number as title of an unused show", replyOf(rowWith(usual), R"({"s":{"title":"F"},"t":{"title":3}})")},
        {"a poster that is no text", replyOf(rowWith(usual), R"({"s":{"title":"F","imageSet":{"verticalPoster":{"w1":1}}}})")},
        {"hasMore as text", replyOf(rowWith(usual), R"({"s":{"title":"F"}})", R"(,"hasMore":"yes")")},
    };
    for (auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        auto failure = failureOf([&] { SA::decodeChanges(body); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), SA::Err::Kind::decode);
    }
}

TEST(StreamingAvailabilityDecoding, TMDBMovieIDs) {
    // What follows "movie/" must be one whole signed 64-bit number. A plus sign and the smallest
    // value are accepted; one above the largest value gives none instead of wrapping round. A
    // leading space or trailing letter is refused.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> cases{
        {"movie/603", 603},
        {"movie/+7", 7},
        {"movie/-9223372036854775808", INT64_MIN},
        {"movie/9223372036854775808", std::nullopt},
        {"movie/", std::nullopt},
        {"movie/12a", std::nullopt},
        {"movie/ 1", std::nullopt},
        {"tv/5", std::nullopt},
        {"603", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (auto& [text, id] : cases) EXPECT_EQ(SA::tmdbMovieID(text), id) << text.value_or("(none)");
}

TEST(StreamingAvailabilityArrivals, JSONRoundTripsAndRefusesWhatIsNotAnArrival) {
    SA::Arrival full{"82", "Arrival", 2016, "tt2543164", 329865, "prime", "Prime Video", "primevideo",
                     SA::Access::addon, "Starz", SA::ChangeKind::new_, 1700000000,
                     "https://www.primevideo.com/x", "https://img/240"};
    // Every optional field is absent and the timestamp is negative, so the round trip also covers
    // the sparsest arrival.
    SA::Arrival bare{"1", "T", {}, {}, {}, "x", "X", {}, SA::Access::rent, {}, SA::ChangeKind::upcoming, -3, {}, {}};
    for (auto& a : {full, bare}) {
        auto text = json::canonical(a.toJSON());
        EXPECT_EQ(SA::Arrival::fromJSON(*json::parse(text)), a) << text;
    }
    // The canonical text has its keys sorted and leaves absent fields out; none of them is written
    // as null.
    EXPECT_EQ(json::canonical(bare.toJSON()),
              R"({"access":"rent","kind":"upcoming","serviceID":"x","serviceName":"X","showID":"1","timestamp":-3,"title":"T"})");
    EXPECT_EQ(full.toJSON()["kind"], "new");

    auto fromText = [](std::string text) { return SA::Arrival::fromJSON(*json::parse(text)); };
    // Complete except for the timestamp, which each case below adds in its own form or omits.
    const std::string ok = R"("showID":"1","title":"T","serviceID":"x","serviceName":"X","access":"free","kind":"new")";
    // Null for an optional field is read as absent, although toJSON does not write it that way.
    EXPECT_EQ(fromText("{" + ok + R"(,"timestamp":4,"year":null,"link":null})").timestamp, 4);
    // The timestamp must be written as an integer: 4.0 is refused even though its value is whole,
    // as are the text "4" and a missing one. A fractional year is refused too, optional or not.
    for (std::string bad : {"{" + ok + "}", "{" + ok + R"(,"timestamp":4.0})", "{" + ok + R"(,"timestamp":"4"})",
                            "{" + ok + R"(,"timestamp":4,"year":2016.5})"}) {
        EXPECT_THROW(fromText(bad), reply::DecodeError) << bad;
    }
    // An unknown offer is an error here, whereas the decoder of service replies merely drops such
    // a row.
    std::string offer = R"({"showID":"1","title":"T","serviceID":"x","serviceName":"X","access":"lease","kind":"new","timestamp":1})";
    EXPECT_THROW(fromText(offer), reply::DecodeError);
    std::string kind = R"({"showID":"1","title":"T","serviceID":"x","serviceName":"X","access":"buy","kind":"old","timestamp":1})";
    EXPECT_THROW(fromText(kind), reply::DecodeError);
}

TEST(StreamingAvailabilityArrivals, AccessLabels) {
    SA::Arrival a;
    a.serviceName = "Hulu";
    // No add-on name is set, so the add-on case gives the general wording.
    std::vector<std::pair<SA::Access, std::string>> labels{{SA::Access::subscription, "Included with Hulu"},
                                                           {SA::Access::free, "Free on Hulu"},
                                                           {SA::Access::addon, "With an add-on on Hulu"},
                                                           {SA::Access::rent, "Rent on Hulu"},
                                                           {SA::Access::buy, "Buy on Hulu"}};
    for (auto& [access, label] : labels) {
        a.access = access;
        EXPECT_EQ(a.accessLabel(), label);
        // The text form of each access value must read back as the same value, since arrivals are
        // stored by that text.
        EXPECT_EQ(streamingAccess(rawValue(access)), access);
    }
    EXPECT_TRUE(isIncluded(SA::Access::free));
    EXPECT_FALSE(isIncluded(SA::Access::addon));
}

// ---- Keys ----

// The suite's keyring with the Streaming Availability item cleared before and
// after.
class StreamingAvailabilityKeys : public ::testing::Test {
protected:
    // A skip returns from here early, but TearDown still runs. The armed flag is therefore set
    // last, so that a skipped test does not use a keychain that was never made.
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        keychain = std::make_shared<SecretKeychain>();
        clear();
        armed = true;
    }
    void TearDown() override {
        if (armed) clear();
    }
    void clear() { keychain->erase(SA::keychainService, SA::keychainAccount); }
    // Takes the environment key as a parameter, so the outcome does not depend on the variables of
    // the machine running the tests.
    SA::Setup setup(std::optional<std::string> environmentKey) {
        SA::Setup s = setupFor(fake);
        s.environmentKey = std::move(environmentKey);
        s.keychain = keychain;
        // The session's keyring serves the whole run and may take longer than
        // the program's 2 s on a loaded machine.
        s.keychainWait = test::loopWaitCeiling;
        return s;
    }
    // Builds a client just to see which key it settles on. When no source has one, the client's
    // error comes out of this call.
    std::string keyOf(std::optional<std::string> argument, std::optional<std::string> environmentKey) {
        return SA(std::move(argument), SA::over(), setup(std::move(environmentKey))).apiKey();
    }

    FakeService fake;
    std::shared_ptr<Keychain> keychain;
    bool armed = false;
};

TEST_F(StreamingAvailabilityKeys, ArgumentOverEnvironmentOverKeyring) {
    // The white space around the key is stored as it is and trimmed only when the key is read from
    // the keyring. Keys from the argument or the environment are used untrimmed, as the next
    // checks show.
    ASSERT_TRUE(SA::storeKeyInKeychain(*keychain, "  stored-key\n"));
    EXPECT_EQ(keychain->get(SA::keychainService, SA::keychainAccount), "  stored-key\n") << "stored untrimmed";
    EXPECT_EQ(keyOf(" arg ", "env"), " arg ");
    // An empty argument counts as not given, so the environment is asked next; an empty
    // environment key likewise leads on to the keyring.
    EXPECT_EQ(keyOf("", " env "), " env ");
    EXPECT_EQ(keyOf(std::nullopt, ""), "stored-key");
    EXPECT_TRUE(SA::isConfigured(keychain, test::loopWaitCeiling));

    clear();
    EXPECT_EQ(keyOf(std::nullopt, "env-only"), "env-only");
    // The client does find a key at this point, but isConfigured looks at the keyring alone.
    EXPECT_FALSE(SA::isConfigured(keychain, test::loopWaitCeiling)) << "the environment does not count";
    EXPECT_EQ(failureOf([&] { keyOf("", ""); }), SA::noKeyError());

    // Storing succeeds because the text is not judged at that moment. Reading trims it to nothing,
    // which then counts as having no key.
    ASSERT_TRUE(SA::storeKeyInKeychain(*keychain, " \n\t "));
    EXPECT_EQ(failureOf([&] { keyOf(std::nullopt, std::nullopt); }), SA::noKeyError()) << "blank is no key";
    EXPECT_FALSE(SA::isConfigured(keychain, test::loopWaitCeiling));
}

TEST_F(StreamingAvailabilityKeys, StoringReplacesTheKeyAndTheProgramsClientReadsIt) {
    // An item another tool made is updated in place.
    auto r = test::run({"/bin/sh", "-c",
                        "printf %s first | secret-tool store --label=Mine service com.marivone.orlen account "
                        "streaming-availability-api-key"});
    // The outside item has to exist first; otherwise the next store would create an item and the
    // replacement would go untested.
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(SA::storeKeyInKeychain(*keychain, "second"));
    EXPECT_EQ(SA::keyFromKeychain(keychain, test::loopWaitCeiling), "second");
    // A second item under the same service would appear in this list, so the store must match the
    // attributes that secret-tool wrote.
    EXPECT_EQ(keychain->accounts(SA::keychainService),
              std::vector<std::string>{SA::keychainAccount}) << "one item";

    Defaults settings("sa", test::freshFolder("sa-clients"), Defaults::Mode::Memory);
    // The program's clients, given the session keyring's wait as the suite's
    // other reads are (the program's 2 s is passed on a loaded machine).
    MetadataClients clients(settings, keychain, {{SA::baseVariable, fake.origin()}}, std::make_shared<ManualClock>(),
                            test::loopWaitCeiling);
    // The variable passed above supplies only the address of the service; the key comes from the
    // keyring.
    EXPECT_TRUE(clients.streamingAvailabilityConfigured());
    fake.route("/v4/changes", FakeReply::json(onePage));
    // No key is passed as argument, so the header checked below must hold the stored "second".
    auto client = clients.streamingAvailability(std::nullopt);
    EXPECT_EQ(client->filmChanges(SA::ChangeKind::new_, {"x"}, {}, {}).arrivals.size(), 1u);
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(fake.requests()[0].header("x-api-key"), "second");
    EXPECT_EQ(fake.requests()[0].path, "/v4/changes");
}

// A keyring whose lookups wait until the test lets them go.
class HeldKeychain final : public Keychain {
public:
    // Waits on the flag and not just on the signal, so a release that comes before the lookup is
    // not missed and a spurious wake does not end the wait. The service and account names are
    // ignored.
    std::optional<std::string> get(const std::string&, const std::string&) override {
        std::unique_lock lock(lock_);
        released_.wait(lock, [&] { return free_; });
        return secret_;
    }
    bool set(const std::string&, const std::string&, const std::string& secret) override {
        secret_ = secret;
        return true;
    }
    bool remove(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> accounts(const std::string&) override { return {}; }
    // The flag is never cleared, so lookups made after this return at once.
    void release() {
        std::lock_guard g(lock_);
        free_ = true;
        released_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool free_ = false;
    std::string secret_;
};

TEST(StreamingAvailabilityKeyring, ALateAnswerIsDroppedAndBytesThatAreNoTextAreNoKey) {
    auto held = std::make_shared<HeldKeychain>();
    held->set("", "", "late-key");
    // The call returns after 0.05 s while the lookup is still blocked, so the lookup must run on
    // another thread.
    EXPECT_EQ(SA::keyFromKeychain(held, 0.05), std::nullopt);
    // Lets the abandoned lookup finish as well, since it would otherwise stay blocked in the wait.
    held->release();
    EXPECT_EQ(SA::keyFromKeychain(held, 30), "late-key");

    auto memory = std::make_shared<MemoryKeychain>();
    // The bytes FF and FE never occur in UTF-8, so the stored secret is not text and gives no key.
    memory->set(SA::keychainService, SA::keychainAccount, "\xff\xfe key");
    EXPECT_EQ(SA::keyFromKeychain(memory, 30), std::nullopt);
    // Trimming goes beyond ASCII: the no-break space in front and the line separator behind are
    // removed, while the accented letter inside is kept.
    memory->set(SA::keychainService, SA::keychainAccount, "\u00A0k\u00E9y\u2028");
    EXPECT_EQ(SA::keyFromKeychain(memory, 30), "k\u00E9y");
}

}  // namespace
}  // namespace orlen
