/*
 * Turns shows and episodes into JSON and back, and derives the episode code, the air day and the
 * poster address from their fields. Each toJSON and fromJSON pair must agree on its key names and
 * on which keys are required. A series stores its next and last episodes through the episode's own
 * pair.
 */
#include "MediaMetadata/TMDBTelevisionTypes.hpp"

#include "I18n/CalendarDay.hpp"
#include "MediaMetadata/Film.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

// The numbers are not padded: season 12, episode 3 gives "S12 E3".
std::string TMDBEpisode::code() const { return "S" + std::to_string(season) + " E" + std::to_string(number); }

std::optional<double> TMDBEpisode::airDay() const {
    if (!airDate) return std::nullopt;
    // A missing date and one that does not parse both give none, so a caller cannot tell them
    // apart here.
    auto date = unicode::parseISODate(*airDate);
    if (!date) return std::nullopt;
    return unicode::startOfLocalDay(*date);
}

json::Value TMDBEpisode::toJSON() const {
    json::Value out = json::Value::object();
    // These three are written even when zero or empty, because fromJSON requires them.
    out["season"] = season;
    out["number"] = number;
    out["name"] = name;
    if (airDate) out["airDate"] = *airDate;
    if (stillPath) out["stillPath"] = *stillPath;
    return out;
}

TMDBEpisode TMDBEpisode::fromJSON(const json::Value& value) {
    reply::requireObject(value, "episode");
    TMDBEpisode e;
    e.season = reply::requiredInt(value, "season", "episode");
    e.number = reply::requiredInt(value, "number", "episode");
    // The name is required here, though a TMDB reply may lack it: the reply decoder has already
    // put empty text in its place, and toJSON writes that.
    e.name = reply::requiredString(value, "name", "episode");
    e.airDate = reply::optionalString(value, "airDate", "episode");
    e.stillPath = reply::optionalString(value, "stillPath", "episode");
    return e;
}

std::optional<std::string> TMDBSeries::posterURL(std::string_view width, const ServiceBase& imageBase) const {
    if (!posterPath) return std::nullopt;
    return tmdbImageURL(imageBase, width, *posterPath);
}

json::Value TMDBSeries::toJSON() const {
    json::Value out = json::Value::object();
    out["tmdbID"] = tmdbID;
    out["name"] = name;
    if (posterPath) out["posterPath"] = *posterPath;
    if (backdropPath) out["backdropPath"] = *backdropPath;
    if (firstAirYear) out["firstAirYear"] = *firstAirYear;
    if (status) out["status"] = *status;
    if (numberOfSeasons) out["numberOfSeasons"] = *numberOfSeasons;
    if (next) out["next"] = next->toJSON();
    if (last) out["last"] = last->toJSON();
    // Popularity and vote count are written even at zero, since fromJSON throws without them.
    out["popularity"] = popularity;
    out["voteCount"] = voteCount;
    return out;
}

TMDBSeries TMDBSeries::fromJSON(const json::Value& value) {
    const std::string at = "series";
    reply::requireObject(value, at);
    TMDBSeries s;
    s.tmdbID = reply::requiredInt(value, "tmdbID", at);
    s.name = reply::requiredString(value, "name", at);
    s.posterPath = reply::optionalString(value, "posterPath", at);
    s.backdropPath = reply::optionalString(value, "backdropPath", at);
    // Already cut to the year when the reply was decoded, so it is taken whole.
    s.firstAirYear = reply::optionalString(value, "firstAirYear", at);
    s.status = reply::optionalString(value, "status", at);
    s.numberOfSeasons = reply::optionalInt(value, "numberOfSeasons", at);
    // The nested reader uses its own fixed place name, so an error inside next or last is reported
    // under "episode", not under "series".
    if (auto* n = reply::optionalObject(value, "next", at)) s.next = TMDBEpisode::fromJSON(*n);
    if (auto* l = reply::optionalObject(value, "last", at)) s.last = TMDBEpisode::fromJSON(*l);
    s.popularity = reply::requiredNumber(value, "popularity", at);
    s.voteCount = reply::requiredInt(value, "voteCount", at);
    return s;
}

}  // namespace orlen
