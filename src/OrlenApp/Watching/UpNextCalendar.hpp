#pragma once
// The episode codes of the Up Next views: one season's run of consecutive
// numbered episodes as a range ("S1 E3–E5", whatever order they come in),
// anything else as a list ("S1 E3, S1 E5", "S4 E1, S4 Special"). Pure.
#include <string>
#include <vector>

#include "UpNext/ScheduledEpisode.hpp"

namespace orlen {

struct UpNextCalendar {
    // Empty for no episodes. The range form needs two or more episodes, all
    // numbered, of one season, no number twice and no gap.
    static std::string codes(const std::vector<ScheduledEpisode>& episodes);
};

}  // namespace orlen
