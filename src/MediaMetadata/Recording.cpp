/*
 * Writes a recording to JSON and reads it back under the same member names, so a name changed in
 * one direction must change in the other. Absent optional fields are left out when writing and
 * come back as nullopt.
 */
#include "MediaMetadata/Recording.hpp"

#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

json::Value Recording::toJSON() const {
    json::Value out = json::Value::object();
    out["title"] = title;
    out["artist"] = artist;
    if (release) out["release"] = *release;
    if (year) out["year"] = *year;
    out["mbid"] = mbid;
    out["score"] = score;
    if (releaseMBID) out["releaseMBID"] = *releaseMBID;
    if (releaseGroupMBID) out["releaseGroupMBID"] = *releaseGroupMBID;
    return out;
}

Recording Recording::fromJSON(const json::Value& value) {
    // Prefixes the place in each error, so a missing title is reported as "recording.title is
    // missing".
    const std::string at = "recording";
    reply::requireObject(value, at);
    Recording r;
    r.title = reply::requiredString(value, "title", at);
    r.artist = reply::requiredString(value, "artist", at);
    r.release = reply::optionalString(value, "release", at);
    r.year = reply::optionalString(value, "year", at);
    r.mbid = reply::requiredString(value, "mbid", at);
    r.score = reply::requiredInt(value, "score", at);
    r.releaseMBID = reply::optionalString(value, "releaseMBID", at);
    r.releaseGroupMBID = reply::optionalString(value, "releaseGroupMBID", at);
    return r;
}

}  // namespace orlen
