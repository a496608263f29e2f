// The film queue and episode edits of the Up Next store, and the next-episode
// line of a followed show.
#include <charconv>

#include "UpNext/EpisodeWhen.hpp"
#include "UpNext/ScheduledEpisode.hpp"
#include "UpNext/UpNextLedgerStore.hpp"

namespace orlen {

// Reads a whole decimal number with an optional sign: "1999" and "+1999" give 1999, while "1999a",
// a lone "-" and a number too large for 64 bits give none.
std::optional<std::int64_t> UpNextLedgerStore::filmYear(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    bool negative = false;
    // from_chars does not take a leading plus, so the sign is removed by hand and put back at the
    // end.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first character that is no digit, so the end must be checked
    // as well as the error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

// An arrival without a TMDB movie id has nothing to be queued under and is passed over. No poster
// is known at this point, so the seed goes in without one.
void UpNextLedgerStore::addFilm(const StreamingAvailabilityArrival& arrival) {
    if (!arrival.tmdbMovieID) return;
    services_.ledger.queueFilm(*arrival.tmdbMovieID, FilmSeed(arrival.title, arrival.year, std::nullopt, "arrival"));
    refreshQueue();
}

bool UpNextLedgerStore::addFilm(const Film& film) {
    const bool recorded =
        services_.ledger.queueFilm(film.tmdbID, FilmSeed(film.title, filmYear(film.year), film.posterPath, "search"));
    // Runs whether or not the ledger took the film; the answer to the caller is the ledger's own.
    refreshQueue();
    return recorded;
}

// The ids are gathered first and sent as one refresh. With none missing, refresh is not called at
// all.
void UpNextLedgerStore::ensureEpisodeLists() {
    std::vector<std::int64_t> missing;
    for (const FollowedShow& show : shows.get())
        if (!show.allEpisodes) missing.push_back(show.tmdbID);
    if (!missing.empty()) refresh(std::move(missing));
}

std::optional<std::string> UpNextLedgerStore::nextLine(const FollowedShow& show, std::string_view locale) const {
    return nextLine(show, queue.get(), services_.time->wall(), locale);
}

// Works only from its arguments, so a caller can word many shows against one queue and one `now`.
// None means no episodes are known, so there is no line to show; "Caught up" means episodes are
// known but progress has no next one.
std::optional<std::string> UpNextLedgerStore::nextLine(const FollowedShow& show, const QueueState& queue, double now,
                                                       std::string_view locale) {
    const auto keys = show.episodeKeys();
    if (keys.empty()) return std::nullopt;
    const auto next = queue.progressFor(show.tmdbID).next(keys);
    if (!next) return std::string("Caught up");
    const std::string code = "S" + std::to_string(next->season) + " E" + std::to_string(next->number);
    const TVmazeAiring* airing = show.airing(*next);
    const auto episode = airing ? ScheduledEpisode::fromTVmaze(*airing) : std::nullopt;
    // Covers both an episode without an airing and an airing without an air day.
    if (!airing || !episode) return "Next: " + code + ", not dated yet";
    const bool aired = airing->hasAired(now);
    // A broadcast names its place before and after airing. NHK with country JP gives "on NHK
    // (JP)", and with neither known it is "on broadcast TV".
    if (episode->isBroadcast) {
        std::string where;
        if (episode->outlet) where = *episode->outlet;
        if (episode->country) where += (where.empty() ? "(" : " (") + *episode->country + ")";
        const std::string place = where.empty() ? "on broadcast TV" : "on " + where;
        return "Next: " + code + ", " + EpisodeWhen::when(*episode, aired, now, locale) + " " + place;
    }
    // Anything else gets a time only until it has aired; after that the date no longer matters and
    // the line ends in "out now".
    if (!aired) return "Next: " + code + ", " + EpisodeWhen::when(*episode, false, now, locale);
    return "Next: " + code + ", out now";
}

void UpNextLedgerStore::markEarlierSeen(const FollowedShow& show) {
    const auto unseen = queue->progressFor(show.tmdbID).earlierUnseen(show.episodeKeys());
    // With nothing unseen the ledger is left alone, so no empty edit is sent to it.
    if (!unseen.empty()) services_.ledger.setEpisodesSeen(show.tmdbID, unseen, true);
    refreshQueue();
}

bool UpNextLedgerStore::setEpisodeSeen(std::int64_t show, const EpisodeKey& episode, bool seen) {
    const bool recorded = services_.ledger.setEpisodeSeen(show, episode, seen);
    refreshQueue();
    return recorded;
}

bool UpNextLedgerStore::markSeenThrough(std::int64_t show, const EpisodeKey& through,
                                        const std::vector<EpisodeKey>& episodes) {
    // `episodes` is the list the ledger works `through` against. Its answer is kept before the
    // queue is refreshed, and the refresh happens even when the edit was refused.
    const bool recorded = services_.ledger.markSeenThrough(show, through, episodes);
    refreshQueue();
    return recorded;
}

}  // namespace orlen
