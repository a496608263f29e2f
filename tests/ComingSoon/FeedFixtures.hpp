/*
 * Builds feed inputs by hand and flattens the resulting feeds into plain lists that a test can
 * compare. Airings go into shows, shows and arrivals go into a snapshot, and the snapshot is
 * turned into a feed for a given zone, filter, moment and queue. The snapshot and the feed default
 * to the same moment, so unless a test says otherwise the snapshot is brand new when the feed
 * reads it.
 */
#pragma once
// Snapshots made by hand for the feed builder's tests: shows with airings,
// film arrivals, and a fixed moment (Monday 2026-01-05, 15:00 UTC).
#include <optional>
#include <string>
#include <vector>

#include "ComingSoon/ComingSoonFeed.hpp"

namespace orlen::feedtest {

// This moment is still Monday in New York (10:00) but already Tuesday in Kiritimati (05:00), so
// the zone passed to build decides which day is today.
inline constexpr double mondayJan5 = 1767625200;  // 2026-01-05T15:00:00Z
// Seconds, not a calendar step: across a daylight-saving change, adding this shifts the local
// clock time by an hour.
inline constexpr double day = 86400;

inline unicode::ZoneCalendar zone(const char* id) { return *ComingSoonFeed::screenCalendar(id); }

// A dated airing: with `stamp` it is timed (an ISO 8601 instant), else it
// carries only `date`.
inline TVmazeAiring airing(std::int64_t season, std::optional<std::int64_t> number, std::optional<std::string> date,
                           std::optional<std::string> stamp = std::nullopt, std::string name = "An Episode",
                           TVmazeAiring::Kind kind = TVmazeAiring::Kind::streaming,
                           std::optional<std::string> outlet = std::nullopt,
                           std::optional<std::string> country = std::nullopt) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.name = std::move(name);
    // The date is not derived from the stamp; a caller giving both must make them agree, or differ
    // on purpose.
    a.airDate = std::move(date);
    a.hasTime = stamp.has_value();
    a.airstamp = std::move(stamp);
    a.kind = kind;
    a.outlet = std::move(outlet);
    a.country = std::move(country);
    return a;
}

inline ComingSoonSnapshot::Show show(std::int64_t tmdbID, std::string name, std::vector<TVmazeAiring> episodes = {},
                                     std::string channelName = "Netflix") {
    ComingSoonSnapshot::Show s;
    s.tmdbID = tmdbID;
    s.name = std::move(name);
    // The channel id stays fixed even when another channelName is passed.
    s.channelID = "netflix";
    s.channelName = std::move(channelName);
    s.posterPath = "/p" + std::to_string(tmdbID) + ".jpg";
    s.episodes = std::move(episodes);
    return s;
}

inline StreamingAvailabilityArrival arrival(std::string title, std::optional<std::int64_t> tmdbMovieID,
                                            std::string serviceID, std::int64_t timestamp,
                                            StreamingAvailabilityAccess access = StreamingAvailabilityAccess::subscription) {
    StreamingAvailabilityArrival a;
    // Must come before the title is moved away on the next step, and before the link, which reads
    // it. Arrivals with equal titles get equal show ids.
    a.showID = "s" + title;
    a.title = std::move(title);
    a.tmdbMovieID = tmdbMovieID;
    a.serviceID = serviceID;
    a.serviceName = serviceID == "netflix" ? "Netflix" : serviceID == "prime" ? "Prime Video" : serviceID;
    a.channelID = serviceID;
    a.access = access;
    a.timestamp = timestamp;
    a.link = "https://www." + serviceID + ".example/title/" + a.showID;
    return a;
}

inline ComingSoonSnapshot snapshot(std::vector<ComingSoonSnapshot::Show> shows,
                                   std::vector<StreamingAvailabilityArrival> arrivals = {},
                                   std::optional<double> fetchedAt = std::nullopt, double generatedAt = mondayJan5) {
    return ComingSoonSnapshot(generatedAt, std::move(shows), std::move(arrivals), fetchedAt);
}

inline ComingSoonFeed build(const std::optional<ComingSoonSnapshot>& s, const char* zoneId = "UTC",
                            ComingSoonFilter filter = ComingSoonFilter::everything, double now = mondayJan5,
                            const QueueState& queue = {}, ComingSoonTestHooks hooks = {}) {
    return ComingSoonFeed(s, queue, filter, now, zone(zoneId), hooks);
}

// Order and duplicates are kept, so comparing the result also checks how the items were sorted.
inline std::vector<std::string> ids(const std::vector<ComingSoonFeed::EpisodeItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

inline std::vector<std::string> ids(const std::vector<ComingSoonFeed::FilmItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

inline std::vector<std::string> days(const std::vector<ComingSoonFeed::Day>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d.key.raw);
    return out;
}

// Every episode item of the feed, day by day.
inline std::vector<ComingSoonFeed::EpisodeItem> allEpisodes(const ComingSoonFeed& feed) {
    // Items are copied, so the list stays valid after the feed is gone; a feed without days gives
    // an empty one.
    std::vector<ComingSoonFeed::EpisodeItem> out;
    for (const auto& d : feed.days) out.insert(out.end(), d.episodes.begin(), d.episodes.end());
    return out;
}

}  // namespace orlen::feedtest
