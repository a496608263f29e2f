/*
 * Builds and reads the dotted text keys of queue records, and converts episode keys and film seeds
 * to and from JSON. Parsing a key is strict, so one record cannot be reached under two spellings.
 * Reading JSON is more lenient: unknown members are skipped and members may come in any order, but
 * the required ones must be present. The writers emit members in one fixed order, so equal values
 * give equal text.
 */
#include "MediaLedger/QueueKey.hpp"

#include <charconv>

#include "MediaLedger/FilmSeed.hpp"
#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"

namespace orlen {
namespace {

// The canonical decimal form of a non-negative 64-bit integer (digits only, no
// leading zero but in "0" itself, in range), else nothing.
std::optional<std::int64_t> numberPiece(std::string_view piece) {
    // Leading zeros are refused so that each number has one spelling: "0" reads, "007" does not.
    // An empty piece, as left by a trailing dot, fails here as well.
    if (piece.empty() || (piece.size() > 1 && piece[0] == '0')) return std::nullopt;
    for (char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

// The builders do not check their numbers. An id below 1 gives a key that parse refuses, so
// callers must pass positive ids.
std::string QueueKey::filmSeed(std::int64_t film) { return "q.film." + std::to_string(film); }
// The seed key is a prefix of the film's other keys: film 42 has "q.film.42", "q.film.42.in" and
// "q.film.42.w".
std::string QueueKey::filmIn(std::int64_t film) { return filmSeed(film) + ".in"; }
std::string QueueKey::filmWatched(std::int64_t film) { return filmSeed(film) + ".w"; }
std::string QueueKey::episode(std::int64_t tv, const EpisodeKey& e) {
    return "q.ep." + std::to_string(tv) + "." + std::to_string(e.season) + "." + std::to_string(e.number);
}

// Every piece is compared exactly and every number must be in its canonical
// form, so a key that reads is the very key its builder writes for the result.
std::optional<QueueKey::Parsed> QueueKey::parse(std::string_view key) {
    constexpr std::size_t kMost = 5;
    std::string_view pieces[kMost];
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        std::size_t dot = key.find('.', start);
        // Tested before storing, so a sixth piece ends the parse instead of overrunning the array.
        if (count == kMost) return std::nullopt;  // more pieces than any shape has
        pieces[count++] = key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // At least three pieces are needed before pieces[2] is looked at below. An empty key gives a
    // single empty piece and stops here.
    if (count < 3 || pieces[0] != "q") return std::nullopt;
    Parsed parsed;
    if (pieces[1] == "film") {
        auto id = numberPiece(pieces[2]);
        if (!id || *id < 1) return std::nullopt;
        parsed.id = *id;
        if (count == 3) parsed.kind = Parsed::Kind::filmSeed;
        else if (count == 4 && pieces[3] == "in") parsed.kind = Parsed::Kind::filmIn;
        else if (count == 4 && pieces[3] == "w") parsed.kind = Parsed::Kind::filmWatched;
        else return std::nullopt;
    } else if (pieces[1] == "ep") {
        if (count != 5) return std::nullopt;
        auto tv = numberPiece(pieces[2]);
        auto season = numberPiece(pieces[3]);
        auto number = numberPiece(pieces[4]);
        // The show id must be at least 1, but season and number may be 0: "q.ep.7.0.1" reads as
        // show 7, season 0, episode 1.
        if (!tv || *tv < 1 || !season || !number) return std::nullopt;
        parsed.kind = Parsed::Kind::episode;
        parsed.id = *tv;
        parsed.episode = EpisodeKey{*season, *number};
    } else {
        return std::nullopt;
    }
    return parsed;
}

// ---- EpisodeKey ----

void EpisodeKey::write(JsonTextWriter& w) const {
    w.raw("{\"number\":");
    w.integer(number);
    w.raw(",\"season\":");
    w.integer(season);
    w.raw('}');
}

// Does not call finish, because the cursor belongs to the caller and may have more to read after
// this object. A repeated member takes its last value.
EpisodeKey EpisodeKey::read(JsonCursor& c) {
    EpisodeKey key;
    bool hasSeason = false, hasNumber = false;
    c.beginObject();
    bool first = true;
    std::string_view name;
    while (c.nextKey(first, name)) {
        if (name == "season") { key.season = c.readInt(); hasSeason = true; }
        else if (name == "number") { key.number = c.readInt(); hasNumber = true; }
        else c.skipValue();
    }
    if (!hasSeason) c.fail("missing key \"season\"");
    if (!hasNumber) c.fail("missing key \"number\"");
    return key;
}

// ---- FilmSeed ----

std::string FilmSeed::storedText() const {
    std::string out;
    JsonTextWriter w(out);
    w.raw("{\"addedHow\":");
    w.string(addedHow);
    w.raw(",\"name\":");
    w.string(name);
    // An absent optional is left out, not written as null; decode takes both as absent.
    if (posterPath) {
        w.raw(",\"posterPath\":");
        w.string(*posterPath);
    }
    w.raw(",\"v\":");
    w.integer(v);
    if (year) {
        w.raw(",\"year\":");
        w.integer(*year);
    }
    w.raw('}');
    return out;
}

FilmSeed FilmSeed::decode(std::string_view bytes) {
    JsonCursor c(bytes);
    FilmSeed seed;
    bool hasV = false, hasName = false, hasHow = false;
    c.beginObject();
    bool first = true;
    std::string_view key;
    while (c.nextKey(first, key)) {
        if (key == "v") { seed.v = c.readInt(); hasV = true; }
        else if (key == "name") { seed.name = c.readString(); hasName = true; }
        else if (key == "addedHow") { seed.addedHow = c.readString(); hasHow = true; }
        else if (key == "year") seed.year = c.takeNull() ? std::nullopt : std::optional(c.readInt());
        else if (key == "posterPath") seed.posterPath = c.takeNull() ? std::nullopt : std::optional(c.readString());
        else c.skipValue();
    }
    if (!hasV) c.fail("missing key \"v\"");
    if (!hasName) c.fail("missing key \"name\"");
    if (!hasHow) c.fail("missing key \"addedHow\"");
    // Unlike EpisodeKey::read, this function owns its cursor and the object is the whole text, so
    // it finishes the cursor itself. Skipped members are not kept, so decoding and storing again
    // drops them.
    c.finish();
    return seed;
}

// Turns a null pointer, a value that is not a string, text that does not decode and an empty name
// into nothing. Only JsonDecodingError is caught; other exceptions pass through. The value of `v`
// is not tested, so a seed with a different number there is still returned.
std::optional<FilmSeed> FilmSeed::readable(const JSONValue* value) {
    if (!value || !value->asString()) return std::nullopt;
    try {
        FilmSeed seed = decode(*value->asString());
        if (seed.name.empty()) return std::nullopt;
        return seed;
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

}  // namespace orlen
