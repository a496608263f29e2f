#pragma once
// The order of the followed shows in the home screen's Up Next row and the
// Watching pane's list: first what can be watched now (an aired episode past
// the seen marks), latest aired day first; then what airs within a week,
// soonest first; then the rest, most recently watched (or added) first. Each
// tier is sorted stably on whole instants: days are local midnights, so shows
// whose episodes fall on one day keep their list order whatever the hour.
#include <vector>

#include "UpNext/FollowedShow.hpp"

namespace orlen {

struct UpNextOrder {
    static constexpr int weekDays = 7;
    // Every show of `shows` once, in Up Next order at `now`.
    static std::vector<FollowedShow> ordered(const std::vector<FollowedShow>& shows, double now);
};

}  // namespace orlen
