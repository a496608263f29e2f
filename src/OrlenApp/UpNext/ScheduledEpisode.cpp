/*
 * Brings TVmaze airings and TMDB episodes into one form, so that both can be sorted and worded
 * alike. Each maker needs an air day and answers none without it, except the one that is handed
 * the day. The text methods and the order read only the stored fields.
 */
#include "UpNext/ScheduledEpisode.hpp"

#include <tuple>

namespace orlen {

std::optional<ScheduledEpisode> ScheduledEpisode::fromTVmaze(const TVmazeAiring& airing) {
    return fromTVmaze(airing, LocalDays());
}

std::optional<ScheduledEpisode> ScheduledEpisode::fromTVmaze(const TVmazeAiring& airing, const LocalDays& days) {
    // An airing may have a day but no exact moment; only the day is required.
    auto [instant, day] = airing.placement(days.calendar());
    if (!day) return std::nullopt;
    return fromTVmaze(airing, *day, instant);
}

ScheduledEpisode ScheduledEpisode::fromTVmaze(const TVmazeAiring& airing, double day, std::optional<double> instant) {
    // The values go in by position, so they must follow the order of the struct's fields, here and
    // in fromTMDB.
    return ScheduledEpisode{airing.season,
                            airing.number,
                            airing.name,
                            day,
                            instant,
                            airing.outlet,
                            airing.kind == TVmazeAiring::Kind::broadcast,
                            airing.country,
                            "tvmaze"};
}

std::optional<ScheduledEpisode> ScheduledEpisode::fromTMDB(const TMDBEpisode& episode) {
    auto day = episode.airDay();
    if (!day) return std::nullopt;
    // Only the day is filled in: moment, outlet and country are none, so whereLine is empty for
    // these.
    return ScheduledEpisode{episode.season, episode.number, episode.name, *day, std::nullopt, std::nullopt, false,
                            std::nullopt,   "tmdb"};
}

std::string ScheduledEpisode::code() const {
    std::string text = "S" + std::to_string(season);
    return number ? text + " E" + std::to_string(*number) : text + " Special";
}

std::string ScheduledEpisode::whereLine() const {
    if (!outlet || outlet->empty()) return {};
    if (!isBroadcast) return "on " + *outlet;
    std::string line = "airs on " + *outlet;
    if (country) line += " in " + *country;
    return line;
}

// A strict order, fit for sorting. On one day, "S1 Special" counts as number 0 and comes before
// "S1 E1".
bool ScheduledEpisode::before(const ScheduledEpisode& a, const ScheduledEpisode& b) {
    return std::tuple(a.day, a.season, a.number.value_or(0)) < std::tuple(b.day, b.season, b.number.value_or(0));
}

}  // namespace orlen
