// The Up Next store's follow operations: follow, unfollow, move to another
// channel and mark caught up. Each records its change in the watch ledger
// first; only a change the ledger holds is published and saved.
#include <algorithm>

#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/EvidenceRules.hpp"

namespace orlen {

namespace {

std::vector<FollowedShow>::const_iterator findShow(const std::vector<FollowedShow>& list, std::int64_t tmdbID) {
    return std::find_if(list.begin(), list.end(), [&](const FollowedShow& s) { return s.tmdbID == tmdbID; });
}

}  // namespace

bool UpNextLedgerStore::follow(const TMDBSeries& series, const std::string& channelID, const std::string& how) {
    const double now = services_.time->wall();
    FollowedShow show;
    show.tmdbID = series.tmdbID;
    show.name = series.name;
    show.posterPath = series.posterPath;
    show.status = series.status;
    show.next = series.next;
    show.last = series.last;
    show.channelID = channelID;
    show.addedHow = how;
    show.addedAt = now;
    if (series.status) show.refreshedAt = now;

    const auto& published = shows.get();
    if (auto old = findShow(published, series.tmdbID); old != published.end()) {
        // What this computer knows of the show outlives a new follow; its
        // episode list and IMDb id come again with the next refresh.
        show.lastSeenSeason = old->lastSeenSeason;
        show.lastSeenEpisode = old->lastSeenEpisode;
        show.lastWatchedAt = old->lastWatchedAt;
        show.lastURL = old->lastURL;
        show.addedAt = old->addedAt;
        show.tvmazeID = old->tvmazeID;
        show.airings = old->airings;
        show.lastAiring = old->lastAiring;
        show.scheduleOKAt = old->scheduleOKAt;
        show.scheduleTriedAt = old->scheduleTriedAt;
        show.scheduleNote = old->scheduleNote;
    }
    if (!show.lastURL) {
        // A page of the show watched on that channel before.
        auto channel = services_.channelOf ? services_.channelOf(channelID) : std::nullopt;
        const std::string key =
            EvidenceRules::key(channel ? channel->storeChannelID() : channelID, normalize(series.name));
        if (auto url = evidence_.urls.find(key); url != evidence_.urls.end()) show.lastURL = url->second;
    }

    if (!services_.ledger.follow(series.tmdbID, FollowedShowSeed{series.name, channelID, series.posterPath, how}))
        return false;
    std::vector<FollowedShow> list;
    for (const auto& s : published)
        if (s.tmdbID != series.tmdbID) list.push_back(s);
    const bool stale = !show.refreshedAt || !show.scheduleOKAt;
    list.push_back(std::move(show));
    shows = std::move(list);
    save();
    rebuildOffers();
    if (stale) refresh(std::vector<std::int64_t>{series.tmdbID});
    return true;
}

bool UpNextLedgerStore::unfollow(std::int64_t tmdbID) {
    // Minted also for a show not listed here: another computer may list it.
    if (!services_.ledger.unfollow(tmdbID)) return false;
    auto list = shows.get();
    std::erase_if(list, [&](const FollowedShow& s) { return s.tmdbID == tmdbID; });
    shows = std::move(list);
    save();
    rebuildOffers();
    return true;
}

bool UpNextLedgerStore::setChannel(std::int64_t tmdbID, const std::string& channelID) {
    const auto& published = shows.get();
    auto found = findShow(published, tmdbID);
    if (found == published.end()) return true;
    if (!services_.ledger.follow(tmdbID, FollowedShowSeed{found->name, channelID, found->posterPath, found->addedHow}))
        return false;
    auto list = published;
    list[static_cast<std::size_t>(found - published.begin())].channelID = channelID;
    shows = std::move(list);
    save();
    return true;
}

bool UpNextLedgerStore::markCaughtUp(std::int64_t tmdbID) {
    const double now = services_.time->wall();
    const auto& published = shows.get();
    auto found = findShow(published, tmdbID);
    if (found == published.end()) return true;
    auto latest = found->latestAired(now);
    if (!latest) return true;
    const EpisodeKey aired{latest->season, latest->number.value_or(0)};
    if (!EvidenceRules::advances(aired, *found)) return true;
    if (!services_.ledger.seen(tmdbID, aired.season, aired.number, std::nullopt)) return false;
    auto list = published;
    FollowedShow& show = list[static_cast<std::size_t>(found - published.begin())];
    show.lastSeenSeason = aired.season;
    show.lastSeenEpisode = aired.number;
    show.lastWatchedAt = now;
    shows = std::move(list);
    save();
    return true;
}

}  // namespace orlen
