/*
 * Gives each show a tier and a numeric key, then sorts on those pairs, so the schedule is examined
 * once per show and not in every comparison. The entries point into the caller's list, and shows
 * are copied only into the result.
 */
#include "UpNext/UpNextOrder.hpp"

#include <algorithm>
#include <limits>

namespace orlen {

namespace {

struct Placed {
    int tier = 3;
    double key = 0;  // sorted descending in tiers 1 and 3, ascending in 2
    const FollowedShow* show = nullptr;
};

Placed place(const FollowedShow& show, double now, const LocalDays& local) {
    // Stands in for a missing day and sorts last in its tier: negative where keys descend,
    // positive where they ascend.
    constexpr double far = std::numeric_limits<double>::infinity();
    // Tested first, so a show with both an unwatched aired episode and one due this week lands in
    // tier 1.
    if (show.hasUnwatchedAired(now, local)) {
        auto latest = show.latestAired(now, local);
        return {1, latest ? latest->day : -far, &show};
    }
    if (show.airsWithin(UpNextOrder::weekDays, now, local)) {
        auto upcoming = show.upcomingEpisodes(now, local);
        return {2, upcoming.empty() ? far : upcoming.front().day, &show};
    }
    return {3, show.lastWatchedAt.value_or(show.addedAt), &show};
}

}  // namespace

std::vector<FollowedShow> UpNextOrder::ordered(const std::vector<FollowedShow>& shows, double now) {
    const LocalDays local;
    std::vector<Placed> placed;
    placed.reserve(shows.size());
    for (const auto& show : shows) placed.push_back(place(show, now, local));
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.tier != b.tier) return a.tier < b.tier;
        return a.tier == 2 ? a.key < b.key : a.key > b.key;
    });
    std::vector<FollowedShow> out;
    out.reserve(shows.size());
    for (const auto& p : placed) out.push_back(*p.show);
    return out;
}

}  // namespace orlen
