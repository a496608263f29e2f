/*
 * Writes followed shows to JSON text and reads them back. encode builds one object per show
 * through record, and decode takes each object apart through show, so the two must agree on keys
 * and types. Both shift instants between the 1970 and 2001 epochs on the way. Reading is all or
 * nothing: one bad record refuses the whole text, so a caller never gets a list with shows
 * silently missing.
 */
#include "UpNext/ShowsFile.hpp"

#include <set>

#include "Core/Json.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"
#include "UpNext/ReferenceDate.hpp"

namespace orlen::ShowsFile {

namespace {

// An empty optional writes no key at all, not a null.
template <class T>
void put(json::Value& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

// 978307260 in memory goes out as 60. An instant written with plain put would come back 978307200
// seconds too late, since reading adds the offset.
void putInstant(json::Value& out, const char* key, const std::optional<double>& value) {
    if (value) out[key] = ReferenceDate::fromUnix(*value);
}

json::Value airingList(const std::vector<TVmazeAiring>& airings) {
    json::Value list = json::Value::array();
    for (const auto& airing : airings) list.push_back(airing.toJSON());
    return list;
}

// The counterpart of show: a field added to only one of them is lost at the next save and load.
// Keys unknown to show are not kept either, so saving a list that was read drops them.
json::Value record(const FollowedShow& s) {
    json::Value out = json::Value::object();
    out["tmdbID"] = s.tmdbID;
    out["name"] = s.name;
    out["channelID"] = s.channelID;
    put(out, "posterPath", s.posterPath);
    put(out, "lastSeenSeason", s.lastSeenSeason);
    put(out, "lastSeenEpisode", s.lastSeenEpisode);
    putInstant(out, "lastWatchedAt", s.lastWatchedAt);
    put(out, "lastURL", s.lastURL);
    out["addedHow"] = s.addedHow;
    out["addedAt"] = ReferenceDate::fromUnix(s.addedAt);
    put(out, "status", s.status);
    if (s.next) out["next"] = s.next->toJSON();
    if (s.last) out["last"] = s.last->toJSON();
    putInstant(out, "refreshedAt", s.refreshedAt);
    put(out, "ledgerURL", s.ledgerURL);
    put(out, "tvmazeID", s.tvmazeID);
    if (s.airings) out["airings"] = airingList(*s.airings);
    if (s.lastAiring) out["lastAiring"] = s.lastAiring->toJSON();
    putInstant(out, "scheduleOKAt", s.scheduleOKAt);
    putInstant(out, "scheduleTriedAt", s.scheduleTriedAt);
    put(out, "scheduleNote", s.scheduleNote);
    // A list that is present but empty is written as [] and reads back as present, so it stays
    // distinct from one that was never fetched. UpNextLedgerStore::ensureEpisodeLists asks again
    // only for the latter.
    if (s.allEpisodes) out["allEpisodes"] = airingList(*s.allEpisodes);
    put(out, "imdbID", s.imdbID);
    return out;
}

std::optional<double> instant(const json::Value& object, std::string_view key, const std::string& at) {
    auto value = reply::optionalNumber(object, key, at);
    if (!value) return std::nullopt;
    return ReferenceDate::toUnix(*value);
}

std::optional<std::vector<TVmazeAiring>> airings(const json::Value& object, std::string_view key,
                                                 const std::string& at) {
    const json::Value* list = reply::optionalArray(object, key, at);
    if (!list) return std::nullopt;
    std::vector<TVmazeAiring> out;
    out.reserve(list->size());
    // One airing that cannot be read fails the whole file through the exception, rather than
    // leaving a gap in the list.
    for (const auto& item : *list) out.push_back(TVmazeAiring::fromJSON(item));
    return out;
}

template <class T>
std::optional<T> optionalOf(const json::Value& object, std::string_view key, const std::string& at) {
    const json::Value* value = reply::optionalObject(object, key, at);
    if (!value) return std::nullopt;
    return T::fromJSON(*value);
}

// `at` names the record's place and is handed on to each reader. A missing required key or a value
// of the wrong type throws reply::DecodeError, which decode turns into none.
FollowedShow show(const json::Value& value, const std::string& at) {
    reply::requireObject(value, at);
    FollowedShow s;
    s.tmdbID = reply::requiredInt(value, "tmdbID", at);
    s.name = reply::requiredString(value, "name", at);
    s.channelID = reply::requiredString(value, "channelID", at);
    s.posterPath = reply::optionalString(value, "posterPath", at);
    s.lastSeenSeason = reply::optionalInt(value, "lastSeenSeason", at);
    s.lastSeenEpisode = reply::optionalInt(value, "lastSeenEpisode", at);
    s.lastWatchedAt = instant(value, "lastWatchedAt", at);
    s.lastURL = reply::optionalString(value, "lastURL", at);
    s.addedHow = reply::requiredString(value, "addedHow", at);
    // The one instant that is required, so it is converted here and not through instant().
    s.addedAt = ReferenceDate::toUnix(reply::requiredNumber(value, "addedAt", at));
    s.status = reply::optionalString(value, "status", at);
    s.next = optionalOf<TMDBEpisode>(value, "next", at);
    s.last = optionalOf<TMDBEpisode>(value, "last", at);
    s.refreshedAt = instant(value, "refreshedAt", at);
    s.ledgerURL = reply::optionalString(value, "ledgerURL", at);
    s.tvmazeID = reply::optionalInt(value, "tvmazeID", at);
    s.airings = airings(value, "airings", at);
    s.lastAiring = optionalOf<TVmazeAiring>(value, "lastAiring", at);
    s.scheduleOKAt = instant(value, "scheduleOKAt", at);
    s.scheduleTriedAt = instant(value, "scheduleTriedAt", at);
    s.scheduleNote = reply::optionalString(value, "scheduleNote", at);
    s.allEpisodes = airings(value, "allEpisodes", at);
    s.imdbID = reply::optionalString(value, "imdbID", at);
    return s;
}

}  // namespace

std::string encode(const std::vector<FollowedShow>& shows) {
    json::Value list = json::Value::array();
    for (const auto& s : shows) list.push_back(record(s));
    return json::write(list);
}

std::optional<std::vector<FollowedShow>> decode(std::string_view bytes) {
    auto parsed = json::parse(bytes);
    // An empty array passes and gives an empty list, which callers must tell apart from none: the
    // first means no shows are followed, the second that the text could not be used.
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<FollowedShow> shows;
    std::set<std::int64_t> seen;
    try {
        for (std::size_t i = 0; i < parsed->size(); ++i) {
            // The record is read in full before its id is checked, so a bad record refuses the
            // text even when it repeats an earlier show.
            auto s = show((*parsed)[i], reply::element("shows", i));
            // insert reports true only for an id not met before. For ids 5, 7, 5 the third record
            // is dropped and the order stays 5, 7.
            if (seen.insert(s.tmdbID).second) shows.push_back(std::move(s));
        }
    } catch (const reply::DecodeError&) {
        return std::nullopt;
    }
    return shows;
}

}  // namespace orlen::ShowsFile
