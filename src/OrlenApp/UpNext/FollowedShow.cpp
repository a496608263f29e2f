/*
 * Derives coming and aired episodes from a show's cached schedule, as of a given moment and in
 * local days. The private candidates function picks one source, TVmaze or TMDB, and
 * upcomingEpisodes and latestAired filter and order what it returns; hasUnwatchedAired and
 * airsWithin build on those two. schedule gives both results in one pass over the airings, so its
 * cutoffs and ordering have to stay in step with theirs. The overloads without a LocalDays make a
 * new one on each call.
 */
#include "UpNext/FollowedShow.hpp"

#include <algorithm>
#include <tuple>

#include "UpNext/LocalDays.hpp"

namespace orlen {

namespace {

void addAiring(std::vector<ScheduledEpisode>& out, const TVmazeAiring& airing, const LocalDays& local) {
    if (auto episode = ScheduledEpisode::fromTVmaze(airing, local)) out.push_back(std::move(*episode));
}

// The dated episodes of the show's one schedule source: TVmaze's (`first`,
// then the airings) once a TVmaze schedule was fetched, else TMDB's `tmdb`.
std::vector<ScheduledEpisode> candidates(const FollowedShow& show, const std::optional<TVmazeAiring>& first,
                                         const std::optional<TMDBEpisode>& tmdb, const LocalDays& local) {
    std::vector<ScheduledEpisode> out;
    // The fetch time decides the source, not the airings: after a TVmaze fetch that left no
    // airings the list is empty, even when TMDB has a next episode.
    if (show.scheduleOKAt) {
        if (first) addAiring(out, *first, local);
        if (show.airings)
            for (const auto& airing : *show.airings) addAiring(out, airing, local);
    } else if (tmdb) {
        if (auto episode = ScheduledEpisode::fromTMDB(*tmdb)) out.push_back(std::move(*episode));
    }
    return out;
}

}  // namespace

std::vector<ScheduledEpisode> FollowedShow::upcomingEpisodes(double now) const {
    return upcomingEpisodes(now, LocalDays());
}

std::optional<ScheduledEpisode> FollowedShow::latestAired(double now) const { return latestAired(now, LocalDays()); }

bool FollowedShow::hasUnwatchedAired(double now) const { return hasUnwatchedAired(now, LocalDays()); }

bool FollowedShow::airsWithin(int days, double now) const { return airsWithin(days, now, LocalDays()); }

std::vector<ScheduledEpisode> FollowedShow::upcomingEpisodes(double now, const LocalDays& local) const {
    auto today = local.startOf(now);
    const double cutoff = now - 3600;
    std::vector<ScheduledEpisode> kept;
    for (auto& episode : candidates(*this, std::nullopt, next, local)) {
        // At 21:00 a timed episode that began at 20:00 is still kept, and one from 19:59 is not.
        // When today's start cannot be found, untimed episodes are dropped.
        bool keep = episode.instant ? *episode.instant >= cutoff : (today && episode.day >= *today);
        if (keep) kept.push_back(std::move(episode));
    }
    std::stable_sort(kept.begin(), kept.end(), ScheduledEpisode::before);
    return kept;
}

std::optional<ScheduledEpisode> FollowedShow::latestAired(double now, const LocalDays& local) const {
    std::optional<ScheduledEpisode> best;
    for (auto& episode : candidates(*this, lastAiring, last, local)) {
        // An untimed episode counts as aired from the start of its day, so today's can be both the
        // latest aired and an upcoming one.
        if (episode.instant.value_or(episode.day) > now) continue;
        if (!best || ScheduledEpisode::before(*best, episode)) best = std::move(episode);
    }
    return best;
}

FollowedShow::Schedule FollowedShow::schedule(double now, const LocalDays& local) const {
    // Without a TVmaze schedule there are at most two TMDB episodes to read, so the separate calls
    // cost little.
    if (!scheduleOKAt) return {latestAired(now, local), upcomingEpisodes(now, local)};
    // With a TVmaze schedule both read the airings (the latest also the last
    // aired one): each is placed in its day once, and only the episodes
    // kept are made.
    struct Placed {
        // Points into this show's lastAiring or airings, so it holds only while those stay
        // unchanged.
        const TVmazeAiring* airing;
        double day;
        std::optional<double> instant;
        // A missing number counts as 0 and sorts ahead of the numbered episodes of the same day
        // and season.
        auto order() const { return std::tuple(day, airing->season, airing->number.value_or(0)); }
    };
    auto placed = [&](const TVmazeAiring& airing) -> std::optional<Placed> {
        auto [instant, day] = airing.placement(local.calendar());
        if (!day) return std::nullopt;
        return Placed{&airing, *day, instant};
    };
    const auto today = local.startOf(now);
    const double cutoff = now - 3600;
    std::optional<Placed> latest;
    std::vector<Placed> coming;
    auto consider = [&](const Placed& p) {
        // The comparison is strict, so on a tie the airing considered first stays, and lastAiring
        // is considered before the list.
        if (p.instant.value_or(p.day) <= now && (!latest || latest->order() < p.order())) latest = p;
    };
    // The last airing competes only for the latest episode and is never added to the coming ones.
    if (lastAiring)
        if (auto p = placed(*lastAiring)) consider(*p);
    if (airings)
        for (const auto& airing : *airings) {
            auto p = placed(airing);
            if (!p) continue;
            consider(*p);
            if (p->instant ? *p->instant >= cutoff : (today && p->day >= *today)) coming.push_back(*p);
        }
    std::stable_sort(coming.begin(), coming.end(), [](const Placed& a, const Placed& b) { return a.order() < b.order(); });
    Schedule out;
    if (latest) out.latest = ScheduledEpisode::fromTVmaze(*latest->airing, latest->day, latest->instant);
    out.upcoming.reserve(coming.size());
    for (const Placed& p : coming) out.upcoming.push_back(ScheduledEpisode::fromTVmaze(*p.airing, p.day, p.instant));
    return out;
}

bool FollowedShow::hasUnwatchedAired(double now, const LocalDays& local) const {
    auto latest = latestAired(now, local);
    if (!latest) return false;
    // Half a mark counts as no mark: a season without an episode leaves any aired episode
    // unwatched.
    if (!lastSeenSeason || !lastSeenEpisode) return true;
    // Season is compared before number: with 2x10 seen, 3x1 is unwatched. An unnumbered latest
    // counts as episode 0, so with 3x1 seen it does not count as unwatched.
    return std::tuple(*lastSeenSeason, *lastSeenEpisode) < std::tuple(latest->season, latest->number.value_or(0));
}

bool FollowedShow::airsWithin(int days, double now, const LocalDays& local) const {
    auto upcoming = upcomingEpisodes(now, local);
    if (upcoming.empty()) return false;
    auto today = local.startOf(now);
    if (!today) return false;
    auto limit = local.addDays(*today, days);
    // The list is in episode order, so its first entry decides. With `days` at 0 only an episode
    // of today, or one still kept from before, passes.
    return limit && upcoming.front().day <= *limit;
}

std::vector<EpisodeKey> FollowedShow::episodeKeys() const {
    std::vector<EpisodeKey> keys;
    if (!allEpisodes) return keys;
    for (const auto& airing : *allEpisodes)
        if (airing.number) keys.push_back({airing.season, *airing.number});
    return keys;
}

// The pointer leads into allEpisodes, so replacing or changing that list, or destroying the show,
// invalidates it.
const TVmazeAiring* FollowedShow::airing(const EpisodeKey& key) const {
    if (!allEpisodes) return nullptr;
    for (const auto& entry : *allEpisodes)
        if (entry.season == key.season && entry.number && *entry.number == key.number) return &entry;
    return nullptr;
}

}  // namespace orlen
