/*
 * Pins down the text forms the film and episode queue is stored in: the pref keys, the episode
 * keys and the film seeds. Keys and seeds are written by one set of functions and read back by
 * another, so the tests go both ways and then list near misses that the readers must turn down.
 * QueueKey::parse and FilmSeed::readable answer bad input with an empty optional, whereas
 * EpisodeKey::read throws.
 */
#include <gtest/gtest.h>

#include "MediaLedger/FilmSeed.hpp"
#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/QueueKey.hpp"

namespace orlen {
namespace {

using Kind = QueueKey::Parsed::Kind;

TEST(QueueKey, BuildersAndParse) {
    EXPECT_EQ(QueueKey::filmSeed(12), "q.film.12");
    EXPECT_EQ(QueueKey::filmIn(12), "q.film.12.in");
    EXPECT_EQ(QueueKey::filmWatched(12), "q.film.12.w");
    EXPECT_EQ(QueueKey::episode(5, {0, 3}), "q.ep.5.0.3");
    // The builders do not check ids: this key can be built, but parse turns it down below.
    EXPECT_EQ(QueueKey::filmIn(-3), "q.film.-3.in");

    // Season and episode may be 0, while the film or show id must be positive. The last id is the
    // largest a signed 64-bit integer holds.
    const std::vector<std::pair<std::string, QueueKey::Parsed>> readable = {
        {"q.film.12", {Kind::filmSeed, 12, {}}},
        {"q.film.12.in", {Kind::filmIn, 12, {}}},
        {"q.film.12.w", {Kind::filmWatched, 12, {}}},
        {"q.ep.5.0.3", {Kind::episode, 5, {0, 3}}},
        {"q.ep.5.1.0", {Kind::episode, 5, {1, 0}}},
        {"q.film.9223372036854775807", {Kind::filmSeed, 9223372036854775807, {}}},
    };
    for (const auto& [key, want] : readable) EXPECT_EQ(QueueKey::parse(key), want) << key;
    // Signs and leading zeros are refused, so a number has a single spelling and two different
    // keys cannot mean the same film. Parts are matched with case and their count must be exact.
    // 9223372036854775808 is one too many for 64 bits.
    for (const char* key : {"q.film.0", "q.film.012", "q.film.+12", "q.film.-12", "q.film.12.x", "q.film.12.in.x",
                            "q.film.", "q.film.9223372036854775808", "q.ep.0.1.1", "q.ep.5.-1.2", "q.ep.5.1",
                            "q.ep.5.1.2.3", "q.ep.5.01.2", "Q.film.1", "q.FILM.1", "q..film.1", "x.film.1", "q.show.1",
                            "q.film.-3.in", "q", ""})
        EXPECT_EQ(QueueKey::parse(key), std::nullopt) << key;
}

TEST(QueueKey, EpisodeKeys) {
    EpisodeKey s1e9{1, 9}, s1e10{1, 10}, s2e1{2, 1}, s1e99{1, 99}, s0e5{0, 5}, s1e1{1, 1};
    // Numbers compare as numbers, where text order would put "10" before "9". The season is
    // compared first, so S1E99 comes before S2E1.
    EXPECT_LT(s1e9, s1e10);
    EXPECT_LT(s1e99, s2e1);
    EXPECT_LT(s0e5, s1e1);
    // The season decides: season 0 is not numbered, while episode 0 of season 1 is.
    EXPECT_FALSE((EpisodeKey{0, 1}).isNumbered());
    EXPECT_TRUE((EpisodeKey{1, 0}).isNumbered());
    EXPECT_EQ((EpisodeKey{1, 2}).description(), "S1E2");
    EXPECT_EQ((EpisodeKey{0, 13}).description(), "S0E13");
    std::string json;
    JsonTextWriter w(json);
    s1e10.write(w);
    // Members are written in alphabetical order, so equal keys give equal text.
    EXPECT_EQ(json, R"({"number":10,"season":1})");
    JsonCursor c(json);
    EXPECT_EQ(EpisodeKey::read(c), s1e10);
    JsonCursor missing(R"({"season":1})");
    // A missing number is an error, not episode 0.
    EXPECT_THROW(EpisodeKey::read(missing), JsonDecodingError);
}

TEST(QueueKey, FilmSeeds) {
    FilmSeed seed("Dune", 2021, "/abc.jpg", "search");
    EXPECT_EQ(seed.v, 1);
    // This text is what gets stored and compared, so the order of members and the lack of blanks
    // matter.
    EXPECT_EQ(seed.storedText(), R"({"addedHow":"search","name":"Dune","posterPath":"/abc.jpg","v":1,"year":2021})");
    EXPECT_EQ(FilmSeed::readable(JSONValue::string(seed.storedText())), seed);
    // Unset year and poster are left out instead of being written as null.
    EXPECT_EQ(FilmSeed("X", std::nullopt, std::nullopt, "arrival").storedText(), R"({"addedHow":"arrival","name":"X","v":1})");

    // Reading is more lenient than writing: null counts as unset, and a v other than 1 is
    // accepted.
    EXPECT_EQ(FilmSeed::readable(JSONValue::string(R"({"name":"a","addedHow":"s","year":null,"v":7})"))->year, std::nullopt);
    // A name of blanks can be read, though queueFilm refuses to write one; only the empty name is
    // unreadable.
    EXPECT_TRUE(FilmSeed::readable(JSONValue::string(R"({"name":"  ","addedHow":"s","v":1})")));
    // v and name are required, and v must be a whole number.
    for (const char* unreadable : {R"({"name":"a","addedHow":"s"})", R"({"addedHow":"s","v":1})",
                                   R"({"name":"","addedHow":"s","v":1})", R"({"name":"a","addedHow":"s","v":1.5})", "nope"})
        EXPECT_EQ(FilmSeed::readable(JSONValue::string(unreadable)), std::nullopt) << unreadable;
    EXPECT_EQ(FilmSeed::readable(JSONValue::boolean(true)), std::nullopt);
    EXPECT_EQ(FilmSeed::readable(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orlen
