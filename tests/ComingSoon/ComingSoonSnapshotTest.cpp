// The snapshot's JSON form: byte-exact writing (checked against Python's json
// module as an independent oracle), all-or-nothing reading, and the choice
// between two snapshots.
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "ComingSoon/ComingSoonSnapshot.hpp"
#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Seconds since 1970. As a whole number it is written without a decimal point, and the tests add
// only binary fractions such as 0.5 and 0.25, which a double holds exactly.
constexpr double newYear2026 = 1767225600;  // 2026-01-01 00:00:00 UTC

// Has no poster path, IMDb id or schedule note, so a test sees those keys only after setting them
// itself.
ComingSoonSnapshot::Show bareShow() {
    ComingSoonSnapshot::Show s;
    s.tmdbID = 1399;
    s.name = "Show";
    s.channelID = "max";
    s.channelName = "Max";
    return s;
}

// Fills every optional field except perhaps the number, which the caller may leave out, so the
// full form writes each key of an airing.
TVmazeAiring airing(std::int64_t season, std::optional<std::int64_t> number) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.name = "Pilot";
    a.airDate = "2026-01-05";
    a.airstamp = "2026-01-05T01:00:00+00:00";
    a.hasTime = true;
    a.kind = TVmazeAiring::Kind::streaming;
    a.outlet = "Netflix";
    a.country = "US";
    return a;
}

// Fills every optional field, so a test of absence has to reset one. The access and kind differ
// from the defaults, which a plain arrival elsewhere shows to be "subscription" and "upcoming".
StreamingAvailabilityArrival arrival(std::string showID) {
    StreamingAvailabilityArrival a;
    a.showID = std::move(showID);
    a.title = "A Film";
    a.year = 2025;
    a.imdbID = "tt1";
    a.tmdbMovieID = 42;
    a.serviceID = "netflix";
    a.serviceName = "Netflix";
    a.channelID = "netflix";
    a.access = StreamingAvailabilityAccess::addon;
    a.addonName = "Starz";
    a.kind = StreamingAvailabilityChangeKind::new_;
    a.timestamp = 1767312000;
    a.link = "https://www.netflix.com/title/1";
    a.posterURL = "https://img.example/p.jpg";
    return a;
}

// Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
// gives an empty text, not an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Python's canonical bytes of each file, in order.
std::vector<std::string> oracle(const std::vector<fs::path>& files) {
    // One Python process handles the whole list. The results are then read from files named after
    // each input with ".oracle" added, so the inputs must lie in a folder that can be written to.
    std::vector<std::string> argv{"/usr/bin/python3", (test::sourceDir() / "tests/ComingSoon/snapshot_oracle.py").string()};
    for (const auto& f : files) argv.push_back(f.string());
    auto result = test::run(argv);
    // A failed run is recorded and the function goes on. Results that were not written are then
    // read as empty texts and fail the byte comparison too.
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(slurp(f.string() + ".oracle"));
    return out;
}

// Both lists are written even when empty, while the absent fetch time leaves no key behind. The
// format number is 1 unless set otherwise.
TEST(ComingSoonSnapshot, EmptySnapshotIsExactlyFourKeys) {
    ComingSoonSnapshot empty(newYear2026, {}, {});
    EXPECT_EQ(empty.v, 1);
    EXPECT_EQ(empty.encoded(), R"({"arrivals":[],"generatedAt":1767225600,"shows":[],"v":1})");
}

// Compares whole texts, so key order, spacing and escaping are pinned together. Keys stand in
// alphabetical order at each level, whatever the order of the fields in the structs.
TEST(ComingSoonSnapshot, KeysInOrderAndOptionalsLeftOut) {
    ComingSoonSnapshot bare(newYear2026, {bareShow()}, {});
    // The default airing shows which keys are required: they are written even when their values
    // are zero, false or empty.
    bare.shows[0].episodes.push_back(TVmazeAiring());
    StreamingAvailabilityArrival plain;
    plain.showID = "1";
    plain.title = "T";
    plain.serviceID = "s";
    plain.serviceName = "S";
    bare.arrivals.push_back(plain);
    EXPECT_EQ(bare.encoded(),
              R"({"arrivals":[{"access":"subscription","kind":"upcoming","serviceID":"s","serviceName":"S",)"
              R"("showID":"1","timestamp":0,"title":"T"}],"generatedAt":1767225600,)"
              R"("shows":[{"channelID":"max","channelName":"Max","episodes":[{"hasTime":false,"kind":"broadcast",)"
              R"("name":"","season":0}],"isAnime":false,"name":"Show","tmdbID":1399}],"v":1})");
    // Six keys for a show without poster, IMDb id and note.
    auto tree = json::parse(bare.encoded());
    // The check has to stop the test here, because the next line reads through the parsed value.
    ASSERT_TRUE(tree);
    EXPECT_EQ((*tree)["shows"][0].size(), 6u);

    // Now every optional key appears. The half second is written as ".5", the fetch time a minute
    // earlier as 1767225540, and each slash as "\/".
    ComingSoonSnapshot full(newYear2026 + 0.5, {bareShow()}, {arrival("7")}, newYear2026 - 60);
    full.shows[0].posterPath = "/x.jpg";
    full.shows[0].imdbID = "tt0944947";
    full.shows[0].scheduleNote = "Weekly on Sundays";
    full.shows[0].episodes = {airing(1, 2)};
    EXPECT_EQ(full.encoded(),
              R"({"arrivals":[{"access":"addon","addonName":"Starz","channelID":"netflix","imdbID":"tt1","kind":"new",)"
              R"("link":"https:\/\/www.netflix.com\/title\/1","posterURL":"https:\/\/img.example\/p.jpg",)"
              R"("serviceID":"netflix","serviceName":"Netflix","showID":"7","timestamp":1767312000,"title":"A Film",)"
              R"("tmdbMovieID":42,"year":2025}],"arrivalsFetchedAt":1767225540,"generatedAt":1767225600.5,)"
              R"("shows":[{"channelID":"max","channelName":"Max","episodes":[{"airDate":"2026-01-05",)"
              R"("airstamp":"2026-01-05T01:00:00+00:00","country":"US","hasTime":true,"kind":"streaming",)"
              R"("name":"Pilot","number":2,"outlet":"Netflix","season":1}],"imdbID":"tt0944947","isAnime":false,)"
              R"("name":"Show","posterPath":"\/x.jpg","scheduleNote":"Weekly on Sundays","tmdbID":1399}],"v":1})");
}

// Equality of the values is checked first, then that writing the copy again gives the same bytes.
// The two shows share one id, so the trip also shows that duplicates are neither merged nor
// dropped.
TEST(ComingSoonSnapshot, RoundTripsEveryField) {
    ComingSoonSnapshot s(newYear2026, {bareShow(), bareShow()}, {arrival("1"), arrival("2")}, newYear2026 - 3600);
    s.shows[0].posterPath = "/x.jpg";
    s.shows[0].episodes = {airing(1, 1), airing(0, std::nullopt)};
    s.shows[1].isAnime = true;
    s.shows[1].scheduleNote = "On break";
    s.arrivals[1].access = StreamingAvailabilityAccess::rent;
    s.arrivals[1].addonName.reset();
    std::string bytes = s.encoded();
    // The slash is escaped in the bytes only. After reading, the path below is plain "/x.jpg"
    // again.
    EXPECT_NE(bytes.find(R"("posterPath":"\/x.jpg")"), std::string::npos);
    ComingSoonSnapshot back = ComingSoonSnapshot::decode(bytes);
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.shows[0].posterPath, "/x.jpg");
    EXPECT_EQ(back.encoded(), bytes);

    // A date with a fraction keeps it both ways.
    s.generatedAt = newYear2026 + 0.25;
    EXPECT_EQ(ComingSoonSnapshot::decode(s.encoded()).generatedAt, newYear2026 + 0.25);
}

// JSON has no number for infinity or for a value that is not a number. A snapshot can hold such a
// date in memory, and the refusal comes only when it is written.
TEST(ComingSoonSnapshot, ANonFiniteDateIsRefused) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ComingSoonSnapshot s(bad, {}, {});
        EXPECT_THROW(s.encoded(), JsonEncodingError);
        // The second date is tested on its own with a good first one, and the changed sign brings
        // in negative infinity.
        ComingSoonSnapshot fetched(newYear2026, {}, {}, -bad);
        EXPECT_THROW(fetched.encoded(), JsonEncodingError);
    }
}

// Leniency ends at optional fields and unknown keys. The same null on a required field fails the
// read in the test that follows.
TEST(ComingSoonSnapshot, ReadsWhatTheFormAllows) {
    // Another format number is kept; null and missing optionals are absent;
    // unknown keys at every level are passed over.
    auto s = ComingSoonSnapshot::decode(
        R"({"v":2,"generatedAt":1767225600,"future":{"a":[1]},"arrivalsFetchedAt":null,"arrivals":[],)"
        R"("shows":[{"tmdbID":1,"name":"N","channelID":"c","channelName":"C","isAnime":true,"scheduleNote":null,)"
        R"("posterPath":null,"more":[null],"episodes":[{"season":1,"name":"","hasTime":false,"kind":"broadcast",)"
        R"("number":null,"airDate":null,"extra":true}]}]})");
    EXPECT_EQ(s.v, 2);
    EXPECT_EQ(s.generatedAt, newYear2026);
    EXPECT_FALSE(s.arrivalsFetchedAt);
    ASSERT_EQ(s.shows.size(), 1u);
    EXPECT_FALSE(s.shows[0].scheduleNote);
    EXPECT_FALSE(s.shows[0].posterPath);
    EXPECT_TRUE(s.shows[0].isAnime);
    ASSERT_EQ(s.shows[0].episodes.size(), 1u);
    EXPECT_FALSE(s.shows[0].episodes[0].number);
    // A large "v" is any integer too.
    EXPECT_EQ(ComingSoonSnapshot::decode(R"({"v":-9007199254740993,"generatedAt":0,"shows":[],"arrivals":[]})").v,
              -9007199254740993LL);
}

// Each bad text is a good document with one thing changed, so a failure points at a single rule.
// Nothing is returned from a partly good document: the read throws.
TEST(ComingSoonSnapshot, AnyFaultFailsTheWholeRead) {
    const std::string show = R"({"tmdbID":1,"name":"N","channelID":"c","channelName":"C","isAnime":false,"episodes":[]})";
    const std::string air = R"({"season":1,"name":"","hasTime":false,"kind":"broadcast"})";
    const std::string arr = R"({"showID":"1","title":"T","serviceID":"s","serviceName":"S","access":"rent",)"
                            R"("kind":"new","timestamp":5})";
    // The last argument takes the place of the "v" entry, which lets a case leave the format
    // number out or give it a wrong form.
    auto doc = [](const std::string& shows, const std::string& arrivals, const std::string& top = R"("v":1)") {
        return "{" + top + R"(,"generatedAt":1,"shows":[)" + shows + R"(],"arrivals":[)" + arrivals + "]}";
    };
    // Checking that the piece was found keeps a case honest. If the sample texts change, the case
    // fails here and does not quietly test something else.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The pieces are good as they are.
    std::string withAiring = replace(show, R"("episodes":[])", R"("episodes":[)" + air + "]");
    // Without this check the cases below could throw because of a fault in the samples and would
    // prove nothing about the change made to them.
    EXPECT_NO_THROW(ComingSoonSnapshot::decode(doc(withAiring, arr)));

    // Integers must be written as integers: 1.0 and 1e3 are refused although their values are
    // whole, and 9223372036854775808 is one more than a signed 64-bit number can hold. Names of
    // kinds and access must match exactly, including case. A zero does not pass for false, and one
    // byte after the closing brace spoils the whole document.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"name null", doc(replace(show, R"("name":"N")", R"("name":null)"), "")},
        {"isAnime missing", doc(replace(show, R"("isAnime":false,)", ""), "")},
        {"isAnime as 0", doc(replace(show, R"("isAnime":false)", R"("isAnime":0)"), "")},
        {"tmdbID 1.0", doc(replace(show, R"("tmdbID":1)", R"("tmdbID":1.0)"), "")},
        {"tmdbID text", doc(replace(show, R"("tmdbID":1)", R"("tmdbID":"1")"), "")},
        {"episodes missing", doc(replace(show, R"(,"episodes":[])", ""), "")},
        {"kind Streaming", doc(replace(withAiring, R"("kind":"broadcast")", R"("kind":"Streaming")"), "")},
        {"kind other", doc(replace(withAiring, R"("kind":"broadcast")", R"("kind":"cable")"), "")},
        {"season missing", doc(replace(withAiring, R"("season":1,)", ""), "")},
        {"number 2.5", doc(replace(withAiring, R"("season":1)", R"("season":1,"number":2.5)"), "")},
        {"access rental", doc("", replace(arr, R"("access":"rent")", R"("access":"rental")"))},
        {"change kind New", doc("", replace(arr, R"("kind":"new")", R"("kind":"New")"))},
        {"timestamp 5.5", doc("", replace(arr, R"("timestamp":5)", R"("timestamp":5.5)"))},
        {"year 1e3", doc("", replace(arr, R"("timestamp":5)", R"("timestamp":5,"year":1e3)"))},
        {"title missing", doc("", replace(arr, R"("title":"T",)", ""))},
        {"v missing", doc("", "", R"("x":1)")},
        {"v 1.0", doc("", "", R"("v":1.0)")},
        {"v beyond 64 bits", doc("", "", R"("v":9223372036854775808)")},
        {"generatedAt text", R"({"v":1,"generatedAt":"1","shows":[],"arrivals":[]})"},
        {"shows null", R"({"v":1,"generatedAt":1,"shows":null,"arrivals":[]})"},
        {"arrivals missing", R"({"v":1,"generatedAt":1,"shows":[]})"},
        {"an array", "[]"},
        {"not JSON", "{\"v\":1,"},
        {"trailing bytes", doc("", "") + "x"},
        {"empty", ""},
    };
    for (const auto& [why, text] : bad) EXPECT_THROW(ComingSoonSnapshot::decode(text), JsonDecodingError) << why;
}

// Comparing addresses shows that prefer returns one of its arguments and no copy. The result is
// therefore good only as long as the argument it refers to.
TEST(ComingSoonSnapshot, PreferKeepsTheLaterAndTheFirstOnATie) {
    std::optional<ComingSoonSnapshot> none;
    std::optional<ComingSoonSnapshot> early = ComingSoonSnapshot(100, {}, {});
    std::optional<ComingSoonSnapshot> late = ComingSoonSnapshot(200, {}, {});
    // Has the same time as early but other content, so the tie is decided by position alone: the
    // richer snapshot wins only when it is passed first.
    std::optional<ComingSoonSnapshot> twin = ComingSoonSnapshot(100, {bareShow()}, {});
    EXPECT_FALSE(ComingSoonSnapshot::prefer(none, none));
    EXPECT_EQ(&ComingSoonSnapshot::prefer(none, early), &early);
    EXPECT_EQ(&ComingSoonSnapshot::prefer(early, none), &early);
    EXPECT_EQ(&ComingSoonSnapshot::prefer(early, late), &late);
    EXPECT_EQ(&ComingSoonSnapshot::prefer(late, early), &late);
    EXPECT_EQ(&ComingSoonSnapshot::prefer(early, twin), &early);
    EXPECT_EQ(&ComingSoonSnapshot::prefer(twin, early), &twin);
}

// Each change touches one thing in a fresh copy, so a field left out of the comparison fails under
// its own index.
TEST(ComingSoonSnapshot, EqualityTakesEveryField) {
    ComingSoonSnapshot a(newYear2026, {bareShow()}, {arrival("1")});
    // The note set to an empty text counts as a change, because absent and empty are different
    // values.
    std::vector<std::function<void(ComingSoonSnapshot&)>> changes = {
        [](ComingSoonSnapshot& s) { s.v = 2; },
        [](ComingSoonSnapshot& s) { s.generatedAt += 1; },
        [](ComingSoonSnapshot& s) { s.arrivalsFetchedAt = newYear2026; },
        [](ComingSoonSnapshot& s) { s.shows.push_back(bareShow()); },
        [](ComingSoonSnapshot& s) { s.shows[0].scheduleNote = ""; },
        [](ComingSoonSnapshot& s) { s.shows[0].episodes.push_back({}); },
        [](ComingSoonSnapshot& s) { s.arrivals[0].timestamp += 1; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ComingSoonSnapshot b = a;
        changes[i](b);
        EXPECT_NE(a, b) << i;
    }
}

// A text from a pool that covers escapes, control characters, "/", non-ASCII
// and astral characters.
std::string randomText(std::mt19937_64& rng) {
    // Each piece is a whole character or more, so any joining of them stays valid UTF-8.
    static const std::vector<std::string> pool = {"a", "Z", "0", " ", "/", "\"", "\\", "\n", "\t", "\x01", "\x1f",
                                                  "\x7f", "\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x98\x80",
                                                  "\xe2\x80\xa8", "https://x.y/z"};
    std::string out;
    // Takes none to five pieces, so empty texts turn up as well.
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) out += pool[rng() % pool.size()];
    return out;
}

// Two checks run on each random document: reading it back must give an equal snapshot, and Python
// must write the same bytes. The first alone would miss a fault shared by the reader and the
// writer.
TEST(ComingSoonSnapshot, BytesMatchThePythonOracle) {
    fs::path folder = test::freshFolder("snapshot-oracle");
    std::vector<fs::path> files{test::sourceDir() / "tests/ComingSoon/fixtures/snapshot.json"};
    // The fixture goes through a copy, so the oracle's output lands in the
    // test's own folder.
    fs::copy_file(files[0], folder / "fixture.json");
    files[0] = folder / "fixture.json";

    // The fixed seed makes a failure repeatable. Each draw moves the sequence on, so adding or
    // removing one changes the documents that come after it.
    std::mt19937_64 rng(168);
    // Leaves a value out about one time in three. The value is drawn before the call, so those
    // draws are used up even when it is dropped.
    auto maybe = [&](auto value) { return rng() % 3 == 0 ? std::nullopt : std::optional(value); };
    // The fixture is read and written again first, so that ours and files begin with the same
    // document. From here on the two lists must grow together, because they are compared by index.
    std::vector<std::string> ours{ComingSoonSnapshot::decode(slurp(files[0])).encoded()};
    for (int doc = 0; doc < 20; ++doc) {
        std::vector<ComingSoonSnapshot::Show> shows;
        for (int i = static_cast<int>(rng() % 4); i > 0; --i) {
            ComingSoonSnapshot::Show s;
            // The full 64 bits are taken, so ids are negative about half the time and reach far
            // beyond what a double holds exactly.
            s.tmdbID = static_cast<std::int64_t>(rng());
            s.name = randomText(rng);
            s.channelID = randomText(rng);
            s.channelName = randomText(rng);
            // The leading slash puts an escaped character into each path that is kept.
            s.posterPath = maybe("/" + randomText(rng));
            s.imdbID = maybe(randomText(rng));
            s.isAnime = rng() % 2 == 0;
            s.scheduleNote = maybe(randomText(rng));
            for (int e = static_cast<int>(rng() % 4); e > 0; --e) {
                TVmazeAiring a = airing(static_cast<std::int64_t>(rng() % 30), maybe(static_cast<std::int64_t>(rng() % 40)));
                a.name = randomText(rng);
                a.outlet = maybe(randomText(rng));
                a.airDate = maybe(std::string("2026-01-05"));
                s.episodes.push_back(a);
            }
            shows.push_back(std::move(s));
        }
        std::vector<StreamingAvailabilityArrival> arrivals;
        for (int i = static_cast<int>(rng() % 3); i > 0; --i) {
            StreamingAvailabilityArrival a = arrival(randomText(rng));
            a.title = randomText(rng);
            // Years run from -1000 to 1999, which brings in negative numbers and zero.
            a.year = maybe(static_cast<std::int64_t>(rng() % 3000) - 1000);
            a.link = maybe(randomText(rng));
            arrivals.push_back(a);
        }
        // Half of the dates are whole and half carry a fraction in steps of 1/1024. Such a step,
        // like the 0.125 taken off for the fetch time, is exact in a double, so any difference
        // comes from the formatting and not from rounding here.
        double at = rng() % 2 ? newYear2026 + static_cast<double>(rng() % 100000)
                              : newYear2026 + static_cast<double>(rng() % 100000) / 1024.0;
        ComingSoonSnapshot s(at, shows, arrivals, maybe(at - 0.125));
        ours.push_back(s.encoded());
        fs::path file = folder / ("doc" + std::to_string(doc) + ".json");
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before they are read by the oracle.
        std::ofstream(file, std::ios::binary) << ours.back();
        files.push_back(file);
        EXPECT_EQ(ComingSoonSnapshot::decode(ours.back()), s) << doc;
    }
    // Python is started once, after the last document is written. Its 21 results, the fixture and
    // twenty random documents, come back in the order of files.
    auto expected = oracle(files);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ours[i], expected[i]) << files[i];
}

}  // namespace
}  // namespace orlen
