#pragma once
// One show the household follows: the marks mirrored from the watch ledger
// (name, channel, poster, how the follow began, the furthest seen episode,
// where and when it was last watched) and this computer's cache of what TMDB
// and TVmaze say about its episodes, with the dated episodes derived from it.
//
// Instants are seconds since 1970. The derived values read the clock through
// `now` and the host's current time zone; they keep nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MediaLedger/EpisodeKey.hpp"
#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "MediaMetadata/TVmazeShow.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/ScheduledEpisode.hpp"

namespace orlen {

struct FollowedShow {
    std::int64_t tmdbID = 0;  // identity
    std::string name;
    std::string channelID;  // empty when the ledger carries none
    std::optional<std::string> posterPath;
    std::optional<std::int64_t> lastSeenSeason;
    std::optional<std::int64_t> lastSeenEpisode;
    std::optional<double> lastWatchedAt;
    std::optional<std::string> lastURL;
    std::string addedHow;  // "search", "watched", "auto", "synced"
    double addedAt = 0;
    // This computer's cache of the schedule.
    std::optional<std::string> status;
    std::optional<TMDBEpisode> next;
    std::optional<TMDBEpisode> last;
    std::optional<double> refreshedAt;
    std::optional<std::string> ledgerURL;
    std::optional<std::int64_t> tvmazeID;
    std::optional<std::vector<TVmazeAiring>> airings;
    std::optional<TVmazeAiring> lastAiring;
    std::optional<double> scheduleOKAt;  // present: TVmaze is the schedule source
    std::optional<double> scheduleTriedAt;
    std::optional<std::string> scheduleNote;
    std::optional<std::vector<TVmazeAiring>> allEpisodes;
    std::optional<std::string> imdbID;

    bool operator==(const FollowedShow&) const = default;

    // The coming episodes of the one schedule source, in episode order: a
    // timed one until an hour after it began, an untimed one for the whole
    // of its day.
    std::vector<ScheduledEpisode> upcomingEpisodes(double now) const;
    // The latest episode that has aired by `now`.
    std::optional<ScheduledEpisode> latestAired(double now) const;
    // An aired episode lies beyond the seen marks (or nothing is marked).
    bool hasUnwatchedAired(double now) const;
    // The first coming episode's day is no later than today plus `days`.
    bool airsWithin(int days, double now) const;
    // The same in `local`, the host's days looked up once for a whole list.
    std::vector<ScheduledEpisode> upcomingEpisodes(double now, const LocalDays& local) const;
    std::optional<ScheduledEpisode> latestAired(double now, const LocalDays& local) const;
    bool hasUnwatchedAired(double now, const LocalDays& local) const;
    bool airsWithin(int days, double now, const LocalDays& local) const;
    // latestAired and upcomingEpisodes at once, each airing read once: what
    // the release calendar writes for the show.
    struct Schedule {
        std::optional<ScheduledEpisode> latest;
        std::vector<ScheduledEpisode> upcoming;
    };
    Schedule schedule(double now, const LocalDays& local) const;
    // (season, number) of each numbered entry of `allEpisodes`, in list order.
    std::vector<EpisodeKey> episodeKeys() const;
    // The first entry of `allEpisodes` numbered `key`; none without a list or
    // such an entry.
    const TVmazeAiring* airing(const EpisodeKey& key) const;
};

}  // namespace orlen
