/*
 * Turns a film record into JSON and back, and builds the address of its poster image. Encoder and
 * decoder use the same seven keys, so a key changed in one must change in the other.
 */
#include "MediaMetadata/Film.hpp"

#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

namespace {
// Characters that may stand in an address's path as they are.
bool isPathChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=:@/%").find(c) != std::string_view::npos;
}
}  // namespace

// Both parts are checked before joining, so one space or non-ASCII byte in either gives none.
// Nothing is put between them: "w500" and "/a.jpg" end as "/t/p/w500/a.jpg", which is why the path
// must bring its own slash.
std::optional<std::string> tmdbImageURL(const ServiceBase& imageBase, std::string_view width, std::string_view path) {
    for (std::string_view part : {width, path})
        for (char c : part)
            if (!isPathChar(c)) return std::nullopt;
    return imageBase.origin() + "/t/p/" + std::string(width) + std::string(path);
}

json::Value Film::toJSON() const {
    json::Value out = json::Value::object();
    out["title"] = title;
    if (year) out["year"] = *year;
    out["overview"] = overview;
    out["tmdbID"] = tmdbID;
    if (posterPath) out["posterPath"] = *posterPath;
    out["popularity"] = popularity;
    out["voteCount"] = voteCount;
    return out;
}

// The first member that does not fit throws a DecodeError, which ends here as nullopt. `why` is
// written only then; on success it keeps whatever the caller had in it.
std::optional<Film> Film::fromJSON(const json::Value& value, std::string* why) {
    try {
        reply::requireObject(value, "film");
        Film f;
        f.title = reply::requiredString(value, "title", "");
        f.year = reply::optionalString(value, "year", "");
        f.overview = reply::requiredString(value, "overview", "");
        f.tmdbID = reply::requiredInt(value, "tmdbID", "");
        f.posterPath = reply::optionalString(value, "posterPath", "");
        f.popularity = reply::requiredNumber(value, "popularity", "");
        f.voteCount = reply::requiredInt(value, "voteCount", "");
        return f;
    } catch (const reply::DecodeError& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

std::optional<std::string> Film::posterURL(std::string_view width, const ServiceBase& imageBase) const {
    if (!posterPath) return std::nullopt;
    return tmdbImageURL(imageBase, width, *posterPath);
}

}  // namespace orlen
