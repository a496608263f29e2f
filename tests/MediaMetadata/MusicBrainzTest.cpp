/*
 * Runs the MusicBrainz client against a local fake server and checks what it sends, how it reads
 * answers, and how it paces, retries and stops. The fixture supplies the server, a pacer and a
 * clock that moves by the client's sleeps, so retry pauses cost no real time. A test registers a
 * reply for a path, makes the call, then looks at the result or error and at the requests the
 * server saw. The pacing and stop tests leave the virtual clock out, because they measure real
 * waiting. The remaining tests check text, JSON and cover addresses without a server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "MediaMetadata/MusicBrainz.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"
#include "Platform/StopFlag.hpp"
#include "support/FakeService.hpp"
#include "support/LoopWaits.hpp"
#include "Fixtures.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;

// Written in lower case on purpose: it is both the id in the canned records and part of the
// route's path, and the lookup test compares it with an upper-case copy.
const std::string uuid = "3f2a9b1c-0d4e-4f5a-8b6c-7d8e9f0a1b2c";

// A clock that moves only by the client's own sleeps, which it records.
struct VirtualTime {
    // The current time in seconds. The start value has no meaning of its own; just the differences
    // matter.
    double t = 1000;
    // Every pause asked for, in order, so a test can compare the whole retry schedule exactly.
    std::vector<double> sleeps;
};

// Holds what a client needs for the length of one test. The client's clock functions point back
// into this object, so a client must not outlive the fixture. GoogleTest builds a new fixture for
// each test, so routes, recorded sleeps and the pacer's memory do not carry over.
class MusicBrainzClient : public ::testing::Test {
protected:
    // Builds a client aimed at the fake server and running on virtual time. The wait for an answer
    // is a parameter because a hanging server is waited for in real time; the timeout test
    // shortens it.
    std::unique_ptr<MusicBrainz> client(double requestWait = 25) {
        MusicBrainz::Options o;
        o.base = *ServiceBase::parse(fake.origin());
        o.now = [this] { return time.t; };
        // Advancing the time here is what lets a wait end: if the sleep were recorded and the time
        // stood still, a client checking the clock would see no progress.
        o.sleep = [this](double s) {
            time.sleeps.push_back(s);
            time.t += s;
        };
        o.requestWait = requestWait;
        return std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", "https://example.org/orlen", pacer,
                                             Clock::system(), o);
    }
    // Turns a thrown client error into a value that can be compared. An empty result means the
    // call succeeded, and its return value is discarded. Exceptions of other types pass through
    // and fail the test.
    template <class F>
    std::optional<MusicBrainz::Err> failure(F call) {
        try {
            call();
            return std::nullopt;
        } catch (const MusicBrainz::Err& e) {
            return e;
        }
    }
    FakeService fake;
    VirtualTime time;
    // One pacer per test, handed to the clients that test builds through the helper.
    RequestPacer pacer{1.0};
};

// A search hit with the fields the client reads. The nested braces make the artist credit a list
// holding one object, the shape the service uses. Tests erase or overwrite fields of the result to
// make faulty hits.
json::Value recordingObject(const std::string& title, const std::string& artist, int score) {
    return {{"id", uuid}, {"title", title}, {"score", score}, {"artist-credit", {{{"name", artist}}}}};
}

using test::recordings;

// Quotes and backslashes in the artist have to be escaped, or they would end the quoted phrase
// early. The ampersand in the title has to be encoded in the address, or it would split the query
// parameter in two.
TEST_F(MusicBrainzClient, QueriesArriveWholeWithTheUserAgent) {
    fake.route("/ws/2/recording", recordings({recordingObject("Rock & Roll", "Led Zeppelin", 100)}));
    auto mb = client();
    auto found = mb->searchRecording("Rock & Roll", "The \"Best\" \\ Band", 5);
    ASSERT_EQ(found.size(), 1u);
    auto sent = fake.requests().back();
    EXPECT_EQ(sent.param("query"), R"(recording:"Rock & Roll" AND artist:"The \"Best\" \\ Band")");
    EXPECT_EQ(sent.param("fmt"), "json");
    EXPECT_EQ(sent.param("limit"), "5");
    // Just the three parameters checked above; a stray ampersand would show up as a fourth.
    EXPECT_EQ(sent.query.size(), 3u);
    EXPECT_EQ(sent.header("user-agent"), "OrlenMediaLibrary/0.1 ( https://example.org/orlen )");
}

TEST_F(MusicBrainzClient, SearchResults) {
    fake.route("/ws/2/recording", recordings({}));
    auto mb = client();
    // An empty list is an error, not an empty result, and the error carries the search text as the
    // caller gave it.
    EXPECT_EQ(failure([&] { mb->rawSearch("a + b = c", 5); }), MusicBrainz::Err::notFound("a + b = c"));
    EXPECT_EQ(failure([&] { mb->bestMatch("x", std::nullopt, 90); })->kind(), MusicBrainz::Err::Kind::notFound);

    // Three damaged hits: one without a title, which is dropped, and two whose score is missing or
    // is text, which are kept with score 0. One bad hit must not lose the others.
    json::Value noTitle = recordingObject("", "A", 90);
    noTitle.erase("title");
    json::Value noScore = recordingObject("Kept", "A", 0);
    noScore.erase("score");
    json::Value badScore = recordingObject("Kept too", "A", 0);
    badScore["score"] = "95";
    // Registering the path again replaces the earlier empty answer.
    fake.route("/ws/2/recording", recordings({noTitle, noScore, badScore}));
    auto list = mb->rawSearch("q", 5);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].title, "Kept");
    EXPECT_EQ(list[0].score, 0);
    EXPECT_EQ(list[1].score, 0);

    // Four ways to lack a usable list: an object in its place, a list holding a number, text that
    // is no JSON, and a bare array. The caller gets the same error for each of them.
    for (const char* body : {R"({"recordings":{}})", R"({"recordings":[1]})", "not json", "[]"}) {
        fake.route("/ws/2/recording", FakeReply::json(body));
        EXPECT_EQ(failure([&] { mb->rawSearch("q", 5); }), MusicBrainz::Err::decode("no recordings array")) << body;
    }
}

TEST_F(MusicBrainzClient, BestMatchLooksAtTheFirstResultOnly) {
    // The second hit has the higher score and serves as a lure: the checks below would come out
    // differently if the client searched on for a better one.
    fake.route("/ws/2/recording", recordings({recordingObject("Song", "The Lanterns", 95),
                                              recordingObject("Song", "Lanterns", 100)}));
    auto mb = client();
    // The credited artist, The Lanterns, is accepted against a shorter name in another case and,
    // on the next line, against a longer one. An empty artist counts like none given.
    EXPECT_TRUE(mb->bestMatch("Song", "lanterns", 90));
    EXPECT_TRUE(mb->bestMatch("Song", "The Lanterns Revival", 90));
    EXPECT_TRUE(mb->bestMatch("Song", "", 90));
    EXPECT_FALSE(mb->bestMatch("Song", "Other Band", 90));
    EXPECT_FALSE(mb->bestMatch("Song", std::nullopt, 96));  // the second's 100 is never looked at
}

TEST_F(MusicBrainzClient, LookupByIdentifier) {
    auto mb = client();
    // Text that is not an identifier is refused before any request is made, which the count of
    // zero proves.
    EXPECT_EQ(failure([&] { mb->recording("abc"); }), MusicBrainz::Err::notFound("abc"));
    EXPECT_EQ(fake.count(), 0u);

    // The route exists in lower case alone, so this lookup succeeds only if the client lowers the
    // identifier before building the path.
    std::string upper = uuid;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    fake.route("/ws/2/recording/" + uuid, FakeReply::json(json::Value{
        {"id", uuid}, {"title", "Song"},
        {"artist-credit", {{{"name", "A"}, {"joinphrase", " & "}}, {{"name", "B"}}}},
        {"releases", {{{"title", "Album"}, {"id", "r-1"}, {"date", "1994-05"}, {"release-group", {{"id", "g-1"}}}}}}}
        .dump()));
    Recording r = mb->recording(upper);
    // Shows how the fields are derived: the artists are joined by a comma whatever the joining
    // phrase says, the date 1994-05 is cut to 1994, and the score is 100 because the record was
    // asked for by its identifier.
    EXPECT_EQ(r, (Recording{"Song", "A, B", "Album", "1994", uuid, 100, "r-1", "g-1"}));
    auto sent = fake.requests().back();
    EXPECT_EQ(sent.path, "/ws/2/recording/" + uuid);
    // Releases and their groups are requested along with the artists, so the album and both
    // identifiers come in one answer.
    EXPECT_EQ(sent.param("inc"), "artists releases release-groups");

    // A refused identifier and an unknown one look the same to the caller.
    for (int status : {404, 400}) {
        fake.route("/ws/2/recording/" + uuid, FakeReply::withStatus(status));
        EXPECT_EQ(failure([&] { mb->recording(uuid); }), MusicBrainz::Err::notFound(uuid));
    }
    // A plain server error is not retried, unlike the 503 in the next test, so the count may grow
    // by one and no more.
    std::size_t before = fake.count();
    fake.route("/ws/2/recording/" + uuid, FakeReply::withStatus(500));
    EXPECT_EQ(failure([&] { mb->recording(uuid); }), MusicBrainz::Err::network("HTTP 500"));
    EXPECT_EQ(fake.count(), before + 1);
    // Valid JSON can still be the wrong thing: an array is refused as not an object, and the
    // object after it for lacking an id.
    fake.route("/ws/2/recording/" + uuid, FakeReply::json("[1]"));
    EXPECT_EQ(failure([&] { mb->recording(uuid); }), MusicBrainz::Err::decode("not a JSON object"));
    fake.route("/ws/2/recording/" + uuid, FakeReply::json(R"({"title":"no id"})"));
    EXPECT_EQ(failure([&] { mb->recording(uuid); }), MusicBrainz::Err::decode("no title or id"));
}

// A 503 is taken as a request to slow down. Each pause is twice the one before, 2 + 4 + 8 = 14
// seconds of virtual time, and no pause follows the fourth attempt because nothing comes after it.
TEST_F(MusicBrainzClient, ThrottledAnswersAreTriedFourTimes) {
    fake.route("/ws/2/recording/" + uuid, FakeReply::withStatus(503));
    auto mb = client();
    auto error = failure([&] { mb->recording(uuid); });
    EXPECT_EQ(error, MusicBrainz::Err::network("HTTP 503 (throttled)"));
    EXPECT_EQ(error->description(), "musicbrainz unreachable: HTTP 503 (throttled)");
    EXPECT_EQ(fake.count(), 4u);
    // The whole list is compared, so an additional wait for spacing between the attempts would
    // fail here too.
    EXPECT_EQ(time.sleeps, (std::vector<double>{2, 4, 8}));
}

TEST_F(MusicBrainzClient, ATimeOutThen404StaysATimeOut) {
    FakeReply hang;
    hang.hang = true;
    // The replies are served in order: the first request gets no answer, the retry gets the 404.
    // Alone that 404 would mean not found, but after a timeout the first failure is the one
    // reported. It still ends the attempts, hence two requests.
    fake.script("/ws/2/recording/" + uuid, {hang, FakeReply::withStatus(404)});
    // Long enough that the 404 after the hang comes within it on a loaded
    // machine (at 0.2 s it timed out too, and a third request was made).
    auto mb = client(2);
    EXPECT_EQ(failure([&] { mb->recording(uuid); }), MusicBrainz::Err::network("timed out"));
    EXPECT_EQ(fake.count(), 2u);
}

// Two floors are checked at once. A single client leaves two seconds between its own requests,
// while separate clients sharing a pacer are kept one second apart. The options set no clock or
// sleep of their own, so this test takes real seconds.
TEST(MusicBrainzPacing, OneClientWaitsTwoSecondsAndAllClientsOfOnePacerOne) {
    FakeService fake;
    fake.route("/ws/2/recording", recordings({recordingObject("S", "A", 100)}));
    MusicBrainz::Options o;
    o.base = *ServiceBase::parse(fake.origin());
    RequestPacer pacer{RequestPacer::musicBrainzFloor};
    MusicBrainz one("Test", "1", "https://example.org", pacer, Clock::system(), o);
    one.rawSearch("a", 1);
    one.rawSearch("b", 1);
    std::vector<std::thread> threads;
    // Each thread makes a fresh client with no earlier request of its own, so nothing but the
    // shared pacer can keep the three apart.
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] { MusicBrainz("Test", "1", "https://example.org", pacer, Clock::system(), o).rawSearch("c", 1); });
    // Joining comes before reading the requests, so that all five have been answered, and before
    // the pacer and options the threads refer to go out of scope.
    for (auto& t : threads) t.join();
    auto sent = fake.requests();
    ASSERT_EQ(sent.size(), 5u);
    // Arrival times at the server, each against the first: a request never
    // arrives before it is sent, so the floors add up from the first send
    // however late a loaded machine delivers one in between (the gap after a
    // late one is short); without the floor the three would come together.
    EXPECT_GE(sent[1].at - sent[0].at, 1.9);
    // With the first arrival as zero, the three threads' requests are due no earlier than 3, 4 and
    // 5 seconds, less a tenth for timing: 2.9, 3.9 and 4.9.
    for (std::size_t i = 2; i < sent.size(); ++i) EXPECT_GE(sent[i].at - sent[0].at, 2.0 + double(i - 1) - 0.1) << i;
}

// A file name becomes a search text by dropping the track number, bracketed parts and format
// words, and by turning underscores into spaces. A short leading number always goes in these
// cases, even where it may belong to the title, as in 99 Red Skies; the four digits of 1979 stay.
TEST(MusicBrainzText, QueriesFromFileNamesAndTheirSignal) {
    EXPECT_EQ(MusicBrainz::queryFromFilename("03_Blue_Morning (Live) [2019 Remaster]"), "Blue Morning");
    EXPECT_EQ(MusicBrainz::queryFromFilename("07. Song Title FLAC 1080p"), "Song Title");
    EXPECT_EQ(MusicBrainz::queryFromFilename("99 Red Skies"), "Red Skies");
    EXPECT_EQ(MusicBrainz::queryFromFilename("1979 Song"), "1979 Song");
    // Whether a text is worth sending. Two letters by themselves are too little, digits alone do
    // not count, and one letter among digits fails. "xy1" passes with two letters in three
    // characters, and an accented letter counts as a letter.
    const std::pair<const char*, bool> signal[] = {{"ab", false}, {"4 5 6", false}, {"a1 2", false},
                                                   {"xy1", true},  {"  é b ", true}, {"", false}};
    for (auto& [text, want] : signal) EXPECT_EQ(MusicBrainz::queryHasSignal(text), want) << text;
}

TEST(MusicBrainzText, RecordingObjects) {
    // The score comes from the second argument, as the object has none. With no credit at all a
    // placeholder artist is used.
    auto r = MusicBrainz::recording(json::Value::parse(R"({"id":"x","title":"T"})"), 70);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->artist, "Unknown artist");
    EXPECT_EQ(r->score, 70);
    EXPECT_EQ(r->year, std::nullopt);
    // Present but empty differs from absent: an empty credit list gives an empty artist and not
    // the placeholder, and an empty date gives an empty year and not none.
    r = MusicBrainz::recording(json::Value::parse(R"({"id":"x","title":"T","artist-credit":[],
        "releases":[{"title":"R","date":""}]})"), 1);
    EXPECT_EQ(r->artist, "");
    EXPECT_EQ(r->year, "");
    EXPECT_EQ(r->releaseMBID, std::nullopt);
    // An id of the wrong type makes the record unusable, so the result is empty; the number is not
    // converted to text.
    EXPECT_FALSE(MusicBrainz::recording(json::Value::parse(R"({"id":5,"title":"T"})"), 1));

    Recording full{"T", "A", "R", "1999", "m", 90, "r", std::nullopt};
    // Writing and reading back has to be lossless, with an absent optional field left out of the
    // JSON and not written as null.
    EXPECT_EQ(Recording::fromJSON(full.toJSON()), full);
    EXPECT_FALSE(full.toJSON().contains("releaseGroupMBID"));
    // Reading a stored record is strict, unlike reading the service's answers: what is missing
    // here raises an error and is not filled with a default.
    EXPECT_THROW(Recording::fromJSON(json::Value::parse(R"({"title":"T","artist":"A","mbid":"m"})")),
                 reply::DecodeError);
}

// Candidates come in order of preference, the exact release before its group. A value that is
// empty, absent or not an identifier contributes no address, so the result holds between zero and
// two entries.
TEST(CoverArt, OnlyIdentifiersFormAddresses) {
    auto base = *ServiceBase::parse("https://covers.example.org");
    const std::string group = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    EXPECT_EQ(CoverArtArchive::frontURLs(uuid, group, base),
              (std::vector<std::string>{"https://covers.example.org/release/" + uuid + "/front-500",
                                        "https://covers.example.org/release-group/" + group + "/front-500"}));
    EXPECT_EQ(CoverArtArchive::frontURLs("", group, base).size(), 1u);
    EXPECT_TRUE(CoverArtArchive::frontURLs(std::nullopt, std::nullopt, base).empty());
    EXPECT_TRUE(CoverArtArchive::frontURLs("../../x?y", "abc", base).empty());
}

// A client whose owner goes away: raising its stop flag ends its own waits
// (the pause before a retry, the spacing) at once and no other attempt is
// made; without it a refused search would try 4 times over 14 s.
TEST_F(MusicBrainzClient, TheStopFlagEndsItsWaitsAndThereIsNoOtherAttempt) {
    fake.route("/ws/2/recording", FakeReply::withStatus(503));
    // No clock or sleep is set here, unlike in the fixture's helper, so the client really waits
    // and there is something for the flag to interrupt.
    MusicBrainz::Options o;
    o.base = *ServiceBase::parse(fake.origin());
    MusicBrainz brainz("OrlenMediaLibrary", "0.1", "https://example.org/orlen", pacer, Clock::system(), o);
    // Shared, because the client and this test both hold the flag while the call runs on another
    // thread.
    auto stop = std::make_shared<StopFlag>();
    brainz.setStop(stop);
    std::optional<MusicBrainz::Err> failed;
    // The call blocks while it waits, so it runs on its own thread. Its result is written there
    // and read after the join, which makes the plain variable sufficient.
    std::thread call([&] { failed = failure([&] { brainz.rawSearch("recording:\"Heat\"", 5); }); });
    // The answer has come and the client waits before its next attempt.
    ASSERT_TRUE(test::pollFor([&] { return stop->pausing() == 1; }));
    const auto raised = std::chrono::steady_clock::now();
    stop->raise();
    call.join();
    // Seven seconds is half of the 14 that the full schedule would take, which leaves a slow
    // machine plenty of room.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - raised).count(), 7)
        << "the client waited out its retries";
    ASSERT_TRUE(failed);
    // Being stopped is reported as a network failure, so callers need no separate case for it.
    EXPECT_EQ(failed->kind(), MusicBrainz::Err::Kind::network);
    EXPECT_EQ(fake.count(), 1u);
}

}  // namespace
}  // namespace orlen
