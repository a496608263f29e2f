/*
 * Writes a list of episodes as one short text, trying the range form first and otherwise joining
 * the codes in the order given.
 */
#include "Watching/UpNextCalendar.hpp"

#include <algorithm>

namespace orlen {

std::string UpNextCalendar::codes(const std::vector<ScheduledEpisode>& episodes) {
    if (episodes.empty()) return {};
    std::vector<std::int64_t> numbers;
    for (const auto& e : episodes)
        if (e.number) numbers.push_back(*e.number);
    std::sort(numbers.begin(), numbers.end());
    const std::int64_t season = episodes.front().season;
    const bool oneSeason = std::all_of(episodes.begin(), episodes.end(),
                                       [&](const ScheduledEpisode& e) { return e.season == season; });
    // Numbers 3, 5, 4 sort to 3, 4, 5, and 5 - 3 + 1 equals their count, so they form a range. 3,
    // 3, 5 passes that sum too and is caught by the search for equal neighbours. The size tests
    // come first and keep front() and back() off an empty list.
    const bool range = episodes.size() > 1 && numbers.size() == episodes.size() && oneSeason &&
                       numbers.back() - numbers.front() + 1 == static_cast<std::int64_t>(numbers.size()) &&
                       std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
    if (range)
        return "S" + std::to_string(season) + " E" + std::to_string(numbers.front()) + "\u2013E" +
               std::to_string(numbers.back());
    std::string out;
    for (const auto& e : episodes) {
        if (!out.empty()) out += ", ";
        out += e.code();
    }
    return out;
}

}  // namespace orlen
