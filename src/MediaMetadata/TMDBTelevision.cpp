// The television side of the TMDB client: one request per call, decoded
// strictly, nothing cached.
#include "I18n/Graphemes.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"
#include "MediaMetadata/TMDB.hpp"

namespace orlen {

namespace {

std::optional<std::string> firstFour(const std::optional<std::string>& date) {
    // "2019-05-01" gives "2019"; a text under four graphemes gives none. The four are not checked
    // to be digits.
    if (!date || unicode::graphemeCount(*date) < 4) return std::nullopt;
    return std::string(unicode::graphemePrefix(*date, 4));
}

// Reads one episode for both tv and season. `at` is the place of the row in the reply, passed
// along so that a decode error can name it. Only the two numbers are required; a missing name
// becomes empty text.
TMDBEpisode episodeOf(const json::Value& row, const std::string& at) {
    reply::requireObject(row, at);
    TMDBEpisode e;
    e.season = reply::requiredInt(row, "season_number", at);
    e.number = reply::requiredInt(row, "episode_number", at);
    e.name = reply::optionalString(row, "name", at).value_or("");
    e.airDate = reply::optionalString(row, "air_date", at);
    e.stillPath = reply::optionalString(row, "still_path", at);
    return e;
}

// The fields a search row and a show share.
TMDBSeries seriesOf(const json::Value& row, const std::string& at) {
    reply::requireObject(row, at);
    TMDBSeries s;
    // A row without an id or a name fails the whole reply, while the other fields fall back to
    // none or zero. Status, season count and the next and last episodes are not read here; tv adds
    // them.
    s.tmdbID = reply::requiredInt(row, "id", at);
    s.name = reply::requiredString(row, "name", at);
    s.posterPath = reply::optionalString(row, "poster_path", at);
    s.backdropPath = reply::optionalString(row, "backdrop_path", at);
    s.firstAirYear = firstFour(reply::optionalString(row, "first_air_date", at));
    s.popularity = reply::optionalNumber(row, "popularity", at).value_or(0);
    s.voteCount = reply::optionalInt(row, "vote_count", at).value_or(0);
    return s;
}

// Runs a decoder over a body, turning its failure into Err::decode.
template <class Decode>
auto decoded(const std::string& body, Decode decode) {
    // Parsing, the check of the root and the caller's decoder all run inside the try, so a
    // DecodeError from any of them leaves as Err::decode. The root dies on return, so a decoder
    // must return values of its own and no pointer into the reply.
    try {
        json::Value root = reply::parse(body);
        reply::requireObject(root, "");
        return decode(root);
    } catch (const reply::DecodeError& e) {
        throw TMDB::Err::decode(e.what());
    }
}

}  // namespace

std::vector<TMDB::Series> TMDB::searchTV(const std::string& title, std::size_t limit) {
    // The request is made before decoded is entered, so its errors reach the caller as they are.
    std::string body = get("search/tv", {{"query", title}, {"include_adult", "false"}});
    return decoded(body, [&](const json::Value& root) {
        const json::Value& results = reply::requiredArray(root, "results", "");
        std::vector<Series> out;
        for (std::size_t i = 0; i < results.size(); ++i) {
            // Rows past the limit are still decoded: with a limit of 5 and 20 rows, all 20 are
            // read and the first 5 kept, so a malformed twentieth row fails the search.
            Series s = seriesOf(results[i], reply::element("results", i));
            if (out.size() < limit) out.push_back(std::move(s));
        }
        return out;
    });
}

TMDB::Series TMDB::tv(std::int64_t id) {
    std::string body = get("tv/" + std::to_string(id), {});
    return decoded(body, [&](const json::Value& root) {
        Series s = seriesOf(root, "");
        s.status = reply::optionalString(root, "status", "");
        s.numberOfSeasons = reply::optionalInt(root, "number_of_seasons", "");
        // No next or last episode leaves the field empty, but one that is present and malformed
        // fails the show.
        if (auto* n = reply::optionalObject(root, "next_episode_to_air", ""))
            s.next = episodeOf(*n, "next_episode_to_air");
        if (auto* l = reply::optionalObject(root, "last_episode_to_air", ""))
            s.last = episodeOf(*l, "last_episode_to_air");
        return s;
    });
}

std::vector<TMDB::Episode> TMDB::season(std::int64_t tvID, std::int64_t number) {
    std::string body = get("tv/" + std::to_string(tvID) + "/season/" + std::to_string(number), {});
    return decoded(body, [&](const json::Value& root) {
        const json::Value& episodes = reply::requiredArray(root, "episodes", "");
        std::vector<Episode> out;
        // Episodes keep the order of the reply, and one bad row fails the season.
        for (std::size_t i = 0; i < episodes.size(); ++i)
            out.push_back(episodeOf(episodes[i], reply::element("episodes", i)));
        return out;
    });
}

// Collects the ids under "flatrate" and "free" for one region, the "flatrate" ones first. A
// provider found in both lists appears twice. Other kinds of offer are not read.
std::vector<std::int64_t> TMDB::streamingProviderIDs(std::int64_t tvID, const std::string& region) {
    std::string body = get("tv/" + std::to_string(tvID) + "/watch/providers", {});
    return decoded(body, [&](const json::Value& root) {
        const json::Value& results = reply::requiredObject(root, "results", "");
        // Every region is read, so that a malformed one fails the reply.
        std::vector<std::int64_t> out;
        for (auto it = results.begin(); it != results.end(); ++it) {
            std::string at = reply::member("results", it.key());
            const json::Value& entry = reply::requireObject(it.value(), at);
            std::vector<std::int64_t> ids;
            // Either list may be absent, which adds no ids; a region with neither gives an empty
            // result.
            for (const char* list : {"flatrate", "free"}) {
                if (auto* providers = reply::optionalArray(entry, list, at)) {
                    std::string listAt = reply::member(at, list);
                    for (std::size_t i = 0; i < providers->size(); ++i) {
                        std::string pAt = reply::element(listAt, i);
                        ids.push_back(reply::requiredInt(reply::requireObject((*providers)[i], pAt), "provider_id", pAt));
                    }
                }
            }
            // The region must equal the reply's key exactly, case included. A region the reply
            // does not have leaves `out` empty, which the caller cannot tell from a region without
            // such providers.
            if (it.key() == region) out = std::move(ids);
        }
        return out;
    });
}

std::optional<std::string> TMDB::imdbID(std::int64_t tvID) {
    std::string body = get("tv/" + std::to_string(tvID) + "/external_ids", {});
    // The return type is spelled out because the two returns differ in type, nullopt and an
    // optional string, and could not be deduced together.
    return decoded(body, [&](const json::Value& root) -> std::optional<std::string> {
        auto id = reply::optionalString(root, "imdb_id", "");
        // An empty id is treated as a missing one, so a caller that gets a value has some text.
        if (!id || id->empty()) return std::nullopt;
        return id;
    });
}

}  // namespace orlen
