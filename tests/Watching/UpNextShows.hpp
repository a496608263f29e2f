#pragma once
// Followed shows with TVmaze airings a number of days from today, for the Up
// Next views' tests.
#include <optional>

#include "UpNext/FollowedShow.hpp"
#include "UpNext/LocalDays.hpp"

namespace orlen {

// Airings `days` from today at noon; shows on Netflix with a confirmed schedule.
struct Shows {
    double now;
    LocalDays local;
    double noon(int days) const { return *local.atHour(*local.addDays(*local.startOf(now), days), 12); }
    TVmazeAiring airing(std::int64_t season, std::int64_t number, int days, const char* outlet = nullptr,
                        bool broadcast = false) const {
        TVmazeAiring a;
        a.season = season;
        a.number = number;
        a.airDate = local.isoDate(noon(days));
        a.kind = broadcast ? TVmazeAiring::Kind::broadcast : TVmazeAiring::Kind::streaming;
        if (outlet) a.outlet = outlet;
        if (broadcast) a.country = "JP";
        return a;
    }
    FollowedShow show(std::optional<std::int64_t> seenSeason, std::optional<std::int64_t> seenEpisode) const {
        FollowedShow s;
        s.tmdbID = 7;
        s.name = "Show";
        s.channelID = "netflix";
        s.lastSeenSeason = seenSeason;
        s.lastSeenEpisode = seenEpisode;
        s.scheduleOKAt = now;
        s.airings.emplace();
        return s;
    }
};

}  // namespace orlen
