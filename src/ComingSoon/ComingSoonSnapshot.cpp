/*
 * Turns a snapshot into its JSON text and back, and picks the newer of two. Writing goes top down
 * through SnapshotWriter, where the order of the calls is the order of the keys in the text.
 * Reading goes through one function per kind of object, all sharing a single cursor that moves
 * forward through the bytes, so each value has to be read or skipped before the next key is asked
 * for. Keys may come in any order when read; RequiredKeys notes which ones came and is checked
 * once the object has closed.
 */
#include "ComingSoon/ComingSoonSnapshot.hpp"

#include <cmath>
#include <utility>

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"

namespace orlen {

namespace {

// ---- Writing: each object's keys in ascending order, optional ones only with
// a value.

class SnapshotWriter {
public:
    // The text is put into the caller's string, which must outlive the writer.
    explicit SnapshotWriter(std::string& out) : w_(out, true) {}

    // The calls stand in the byte order of their keys, "arrivals" before "arrivalsFetchedAt"
    // before "generatedAt", and nothing sorts them afterwards: a new key has to be added at its
    // sorted place. "arrivals" is written even when the list is empty, so the keys after it can
    // carry a fixed comma.
    void snapshot(const ComingSoonSnapshot& s) {
        w_.raw('{');
        w_.key("arrivals");
        list(s.arrivals, [&](const StreamingAvailabilityArrival& a) { arrival(a); });
        if (s.arrivalsFetchedAt) {
            w_.raw(",\"arrivalsFetchedAt\":");
            date(*s.arrivalsFetchedAt);
        }
        w_.raw(",\"generatedAt\":");
        date(s.generatedAt);
        w_.raw(",\"shows\":");
        // The parameter hides the method of the same name, hence the call through `this`.
        list(s.shows, [&](const ComingSoonSnapshot::Show& show) { this->show(show); });
        w_.raw(",\"v\":");
        w_.integer(s.v);
        w_.raw('}');
    }

private:
    template <class T, class Write>
    void list(const std::vector<T>& items, Write write) {
        w_.raw('[');
        // The flag lets the separator leave out the comma before the first item; an empty list
        // gives "[]".
        bool first = true;
        for (const T& item : items) {
            w_.separator(first);
            write(item);
        }
        w_.raw(']');
    }

    // A whole second as an integer, any other instant with its fraction.
    void date(double seconds) {
        // 1700000000.0 is written as 1700000000, while 1700000000.5 keeps its fraction. The bound
        // lies just under the largest 64-bit integer, about 9.22e18, so the cast stays in range. A
        // non-finite value takes the other branch, where the writer refuses it.
        if (std::isfinite(seconds) && seconds == std::trunc(seconds) && std::fabs(seconds) < 9.2e18)
            w_.integer(static_cast<std::int64_t>(seconds));
        else w_.number(seconds);
    }

    // `,"key":` then the value; the object's first key is written by its caller.
    void text(std::string_view key, const std::string& value) {
        member(key);
        w_.string(value);
    }
    // The comma is written by the overload for plain text, so an absent value leaves no trace, not
    // even a separator.
    void text(std::string_view key, const std::optional<std::string>& value) {
        if (value) text(key, *value);
    }
    void integer(std::string_view key, std::int64_t value) {
        member(key);
        w_.integer(value);
    }
    void integer(std::string_view key, const std::optional<std::int64_t>& value) {
        if (value) integer(key, *value);
    }
    void member(std::string_view key) {
        w_.raw(',');
        w_.key(key);
    }

    // "channelID" sorts first and is always present, so it opens the object and every later member
    // can begin with a comma.
    void show(const ComingSoonSnapshot::Show& s) {
        w_.raw("{\"channelID\":");
        w_.string(s.channelID);
        text("channelName", s.channelName);
        member("episodes");
        list(s.episodes, [&](const TVmazeAiring& a) { airing(a); });
        text("imdbID", s.imdbID);
        member("isAnime");
        w_.boolean(s.isAnime);
        text("name", s.name);
        text("posterPath", s.posterPath);
        text("scheduleNote", s.scheduleNote);
        integer("tmdbID", s.tmdbID);
        w_.raw('}');
    }

    void airing(const TVmazeAiring& a) {
        // Every optional key before "hasTime": the first written one opens
        // the object.
        w_.raw('{');
        bool first = true;
        // The return has to come before the separator: an absent value must not use up `first`, or
        // the next key would get a comma right after the brace.
        auto leading = [&](std::string_view key, const std::optional<std::string>& value) {
            if (!value) return;
            w_.separator(first);
            w_.key(key);
            w_.string(*value);
        };
        leading("airDate", a.airDate);
        leading("airstamp", a.airstamp);
        leading("country", a.country);
        // This key is always written, so from here on a plain leading comma is right. An airing
        // with only a country before it begins {"country":"GB","hasTime":, and one with none of
        // the three begins {"hasTime":.
        w_.separator(first);
        w_.key("hasTime");
        w_.boolean(a.hasTime);
        member("kind");
        // `airingKind` has to accept each text written here, or the snapshot could not be read
        // back.
        w_.string(rawValue(a.kind));
        text("name", a.name);
        integer("number", a.number);
        text("outlet", a.outlet);
        integer("season", a.season);
        w_.raw('}');
    }

    // "access" is required and sorts before the other keys, so it can open the object without a
    // test for the first member.
    void arrival(const StreamingAvailabilityArrival& a) {
        w_.raw("{\"access\":");
        w_.string(rawValue(a.access));
        text("addonName", a.addonName);
        text("channelID", a.channelID);
        text("imdbID", a.imdbID);
        member("kind");
        w_.string(rawValue(a.kind));
        text("link", a.link);
        text("posterURL", a.posterURL);
        text("serviceID", a.serviceID);
        text("serviceName", a.serviceName);
        text("showID", a.showID);
        integer("timestamp", a.timestamp);
        text("title", a.title);
        integer("tmdbMovieID", a.tmdbMovieID);
        integer("year", a.year);
        w_.raw('}');
    }

    JsonTextWriter w_;
};

// ---- Reading.

// The required keys of one object, by bit, checked when it closes.
// `names` lists the keys in the order of their bits.
class RequiredKeys {
public:
    // Bits 0 and 2 give binary 101, so a check against three names fails on the second. Seeing a
    // key twice changes nothing.
    void saw(unsigned bit) { seen_ |= 1u << bit; }
    // The first missing name in list order is the one reported. The list must follow the
    // enumeration of its reader exactly, or the error would name the wrong key.
    void check(JsonCursor& cursor, std::initializer_list<const char*> names) const {
        unsigned bit = 0;
        for (const char* name : names) {
            if (!(seen_ & (1u << bit))) cursor.fail(std::string("missing \"") + name + "\"");
            ++bit;
        }
    }

private:
    unsigned seen_ = 0;
};

// Null is taken before the text is read, as reading text from a null would fail. A null and a
// missing key both end up as no value.
std::optional<std::string> optionalText(JsonCursor& cursor) {
    if (cursor.takeNull()) return std::nullopt;
    return cursor.readString();
}

std::optional<std::int64_t> optionalInteger(JsonCursor& cursor) {
    if (cursor.takeNull()) return std::nullopt;
    return cursor.readInt();
}

template <class Parse>
auto enumText(JsonCursor& cursor, Parse parse) {
    std::string_view raw = cursor.readStringView();
    auto value = parse(raw);
    // The failure has to leave by an exception, since the next line takes the value without
    // another test.
    if (!value) cursor.fail("\"" + std::string(raw) + "\" is not a known value");
    return *value;
}

// Each element of an array through `read`, with its index in error paths.
template <class T, class Read>
std::vector<T> readList(JsonCursor& cursor, const char* key, Read read) {
    std::vector<T> items;
    cursor.pushKey(key);
    cursor.beginArray();
    // The path gets the key and then a position, which is replaced for each element before it is
    // read. A fault in the third episode of the first show is thus placed under shows, 0,
    // episodes, 2. The two pops undo the key and the position; on a fault they are skipped, and
    // the whole read is given up.
    cursor.pushIndex(0);
    bool first = true;
    std::int64_t index = 0;
    while (cursor.nextElement(first)) {
        cursor.setIndex(index++);
        items.push_back(read(cursor));
    }
    cursor.pop();
    cursor.pop();
    return items;
}

TVmazeAiring readAiring(JsonCursor& cursor) {
    // The order here is the order of the names given to the check below. Optional keys have no
    // bit, since their absence is no fault.
    enum : unsigned { seasonBit, nameBit, hasTimeBit, kindBit };
    RequiredKeys required;
    TVmazeAiring a;
    cursor.beginObject();
    bool first = true;
    std::string_view key;
    // In each branch the comma operator marks a key only after its value was read. Unknown keys
    // still have their values skipped, as the cursor must stand behind the value before it can go
    // on to the next key.
    while (cursor.nextKey(first, key)) {
        if (key == "season") a.season = cursor.readInt(), required.saw(seasonBit);
        else if (key == "number") a.number = optionalInteger(cursor);
        else if (key == "name") a.name = cursor.readString(), required.saw(nameBit);
        else if (key == "airDate") a.airDate = optionalText(cursor);
        else if (key == "airstamp") a.airstamp = optionalText(cursor);
        else if (key == "hasTime") a.hasTime = cursor.readBool(), required.saw(hasTimeBit);
        else if (key == "kind") a.kind = enumText(cursor, airingKind), required.saw(kindBit);
        else if (key == "outlet") a.outlet = optionalText(cursor);
        else if (key == "country") a.country = optionalText(cursor);
        else cursor.skipValue();
    }
    required.check(cursor, {"season", "name", "hasTime", "kind"});
    return a;
}

StreamingAvailabilityArrival readArrival(JsonCursor& cursor) {
    // Seven bits for the seven names checked at the end; a field that becomes required needs an
    // entry in both places, at the same position.
    enum : unsigned { showIDBit, titleBit, serviceIDBit, serviceNameBit, accessBit, kindBit, timestampBit };
    RequiredKeys required;
    StreamingAvailabilityArrival a;
    cursor.beginObject();
    bool first = true;
    std::string_view key;
    while (cursor.nextKey(first, key)) {
        if (key == "showID") a.showID = cursor.readString(), required.saw(showIDBit);
        else if (key == "title") a.title = cursor.readString(), required.saw(titleBit);
        else if (key == "year") a.year = optionalInteger(cursor);
        else if (key == "imdbID") a.imdbID = optionalText(cursor);
        else if (key == "tmdbMovieID") a.tmdbMovieID = optionalInteger(cursor);
        else if (key == "serviceID") a.serviceID = cursor.readString(), required.saw(serviceIDBit);
        else if (key == "serviceName") a.serviceName = cursor.readString(), required.saw(serviceNameBit);
        else if (key == "channelID") a.channelID = optionalText(cursor);
        else if (key == "access") a.access = enumText(cursor, streamingAccess), required.saw(accessBit);
        else if (key == "addonName") a.addonName = optionalText(cursor);
        else if (key == "kind") a.kind = enumText(cursor, streamingChangeKind), required.saw(kindBit);
        else if (key == "timestamp") a.timestamp = cursor.readInt(), required.saw(timestampBit);
        else if (key == "link") a.link = optionalText(cursor);
        else if (key == "posterURL") a.posterURL = optionalText(cursor);
        else cursor.skipValue();
    }
    required.check(cursor, {"showID", "title", "serviceID", "serviceName", "access", "kind", "timestamp"});
    return a;
}

ComingSoonSnapshot::Show readShow(JsonCursor& cursor) {
    // "episodes" is required as a key, but its array may be empty: a show without known airings is
    // valid.
    enum : unsigned { tmdbIDBit, nameBit, channelIDBit, channelNameBit, isAnimeBit, episodesBit };
    RequiredKeys required;
    ComingSoonSnapshot::Show s;
    cursor.beginObject();
    bool first = true;
    std::string_view key;
    while (cursor.nextKey(first, key)) {
        if (key == "tmdbID") s.tmdbID = cursor.readInt(), required.saw(tmdbIDBit);
        else if (key == "name") s.name = cursor.readString(), required.saw(nameBit);
        else if (key == "channelID") s.channelID = cursor.readString(), required.saw(channelIDBit);
        else if (key == "channelName") s.channelName = cursor.readString(), required.saw(channelNameBit);
        else if (key == "posterPath") s.posterPath = optionalText(cursor);
        else if (key == "imdbID") s.imdbID = optionalText(cursor);
        else if (key == "isAnime") s.isAnime = cursor.readBool(), required.saw(isAnimeBit);
        else if (key == "episodes") s.episodes = readList<TVmazeAiring>(cursor, "episodes", readAiring), required.saw(episodesBit);
        else if (key == "scheduleNote") s.scheduleNote = optionalText(cursor);
        else cursor.skipValue();
    }
    required.check(cursor, {"tmdbID", "name", "channelID", "channelName", "isAnime", "episodes"});
    return s;
}

}  // namespace

// The format number is no parameter: a snapshot built here carries the current `format`, and
// `decode` replaces it with the number it reads.
ComingSoonSnapshot::ComingSoonSnapshot(double generatedAt, std::vector<Show> shows,
                                       std::vector<StreamingAvailabilityArrival> arrivals,
                                       std::optional<double> arrivalsFetchedAt)
    : generatedAt(generatedAt),
      shows(std::move(shows)),
      arrivals(std::move(arrivals)),
      arrivalsFetchedAt(arrivalsFetchedAt) {}

std::string ComingSoonSnapshot::encoded() const {
    std::string out;
    // About what an airing, a show and an arrival take, so the text is
    // seldom moved while it grows.
    std::size_t airings = 0;
    // Two shows with ten airings between them and one arrival reserve 256 + 512 + 1920 + 320 =
    // 3008 bytes. The figure is only an estimate; a longer text still grows as usual.
    for (const Show& show : shows) airings += show.episodes.size();
    out.reserve(256 + shows.size() * 256 + airings * 192 + arrivals.size() * 320);
    // The text is a local value, so when the writer throws, the part already written goes with it.
    SnapshotWriter(out).snapshot(*this);
    return out;
}

ComingSoonSnapshot ComingSoonSnapshot::decode(std::string_view bytes) {
    enum : unsigned { vBit, generatedAtBit, showsBit, arrivalsBit };
    RequiredKeys required;
    // The zero date and the empty lists are only starting values: the check at the end makes sure
    // that the text supplied each of them.
    ComingSoonSnapshot s(0, {}, {});
    JsonCursor cursor(bytes);
    cursor.beginObject();
    bool first = true;
    std::string_view key;
    while (cursor.nextKey(first, key)) {
        if (key == "v") s.v = cursor.readInt(), required.saw(vBit);
        else if (key == "generatedAt") s.generatedAt = cursor.readDouble(), required.saw(generatedAtBit);
        else if (key == "shows") s.shows = readList<Show>(cursor, "shows", readShow), required.saw(showsBit);
        else if (key == "arrivals")
            s.arrivals = readList<StreamingAvailabilityArrival>(cursor, "arrivals", readArrival), required.saw(arrivalsBit);
        else if (key == "arrivalsFetchedAt") {
            // The only top-level key that may be null or missing; both leave the fetch time
            // without a value.
            if (cursor.takeNull()) s.arrivalsFetchedAt.reset();
            else s.arrivalsFetchedAt = cursor.readDouble();
        } else cursor.skipValue();
    }
    required.check(cursor, {"v", "generatedAt", "shows", "arrivals"});
    cursor.finish();
    return s;
}

const std::optional<ComingSoonSnapshot>& ComingSoonSnapshot::prefer(const std::optional<ComingSoonSnapshot>& a,
                                                                    const std::optional<ComingSoonSnapshot>& b) {
    // When both are absent the result is `b`, itself empty. The result refers to one of the
    // arguments, so they have to outlive its use; a temporary passed in would be gone after the
    // full expression.
    if (!a) return b;
    if (!b) return a;
    return b->generatedAt > a->generatedAt ? b : a;
}

}  // namespace orlen
