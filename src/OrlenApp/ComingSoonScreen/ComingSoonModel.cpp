/*
 * Turns the followed shows, the queue and the arrivals into the feed the screen shows, and into a
 * snapshot served over a route. Store changes, a periodic tick and local midnight lead to rebuild,
 * which takes one snapshot, makes the feed from it and leaves the same snapshot for the route to
 * encode when asked. A filter change makes a new feed from the last snapshot without reading the
 * shows and arrivals again. Opening and queue actions work from the items of a feed, which may be
 * older than the stores.
 */
#include "ComingSoonScreen/ComingSoonModel.hpp"

#include <cmath>

#include "Ledger/MacLedger.hpp"
#include "Platform/Log.hpp"
#include "Platform/HttpClient.hpp"
#include "ComingSoon/ComingSoonSettings.hpp"

namespace orlen {

namespace {

bool isAnimeChannel(const std::string& id) { return id == "crunchyroll" || id == "hidive"; }

// Changes only ASCII letters, so the result does not depend on the locale.
std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The host of an absolute http or https address, lower case; none otherwise.
std::optional<std::string> webHost(const std::string& address) {
    auto parts = HttpClient::urlParts(address);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty()) return std::nullopt;
    return lower(parts->host);
}

}  // namespace

// The prefix keeps the kinds apart: show 42 gives \"show:42\", which no film id can equal, as
// those start with \"film:\".
std::string ComingSoonModel::Detail::id() const {
    if (auto* film = std::get_if<std::string>(&value)) return "film:" + *film;
    if (auto* show = std::get_if<std::int64_t>(&value)) return "show:" + std::to_string(*show);
    return "day:" + std::get<DayKey>(value).raw;
}

ComingSoonModel::ComingSoonModel(Services services)
    : feed(this, ComingSoonFeed(std::optional<ComingSoonSnapshot>{}, QueueState{}, ComingSoonFilter::everything,
                                services.time->wall(), services.calendar(), {}, services.sources)),
      services_(std::move(services)) {
    // The layout: forced by a verification run (then never stored), else the
    // stored one.
    if (services_.forcedLayout) {
        // Set before the willSet connection below is made, so neither a forced nor a restored
        // layout is written back at start.
        layout.set(ComingSoonLayout::resolve(std::string_view(*services_.forcedLayout)));
        persistsLayout_ = false;
    } else {
        auto stored = ComingSoonSettings::layout.stored(services_.layoutStore);
        layout.set(stored ? ComingSoonLayout::resolve(std::string_view(*stored)) : ComingSoonLayout::resolve(std::nullopt));
    }
    // willSet runs while layout still holds the old value, which is what lets the comparison tell
    // a real change from a repeat.
    bag_.push_back(layout.willSet.connect([this](const ComingSoonLayout& next) {
        if (persistsLayout_ && !(next == layout.get()))
            ComingSoonSettings::layout.write(services_.layoutStore, std::string(next.id()));
    }));

    // The handler holds wire_ and not the model, so answering a request touches only what Wire's
    // own lock guards.
    services_.routes.add(routePath, [wire = wire_] { return MeshRoutes::Reply{wire->current(), routeType}; });

    // These fire before the new value is in place, so rebuilding here would read the old one.
    // storeChanged defers the rebuild until the stores can be read.
    bag_.push_back(services_.upNext.shows.willSet.connect([this](const auto&) { storeChanged(); }));
    bag_.push_back(services_.upNext.queue.willSet.connect([this](const auto&) { storeChanged(); }));
    bag_.push_back(services_.arrivals.arrivals.willSet.connect([this](const auto&) { storeChanged(); }));
    storeChanged();  // the current values, delivered once

    // The new filter is passed along because filter.get() still gives the old one at this point.
    bag_.push_back(filter.willSet.connect([this](const ComingSoonFilter& next) {
        if (!(next == filter.get())) refilter(next);
    }));

    scheduleTick();
    scheduleMidnight();

    const auto refreshArrivals = [this] {
        if (!services_.trace.isVerifying()) services_.arrivals.refreshIfStale(false);
    };
    // With the key already there, arrivals are refreshed now; otherwise the watch waits for the
    // first true and then disconnects, so later key changes do not refresh through it.
    if (services_.arrivals.keyInstalled.get()) {
        refreshArrivals();
    } else {
        keyWatch_ = services_.arrivals.keyInstalled.willSet.connect([this, refreshArrivals](bool installed) {
            if (!installed) return;
            keyWatch_.disconnect();
            refreshArrivals();
        });
    }

    // Gives the screen a full feed at once, without waiting for the debounced rebuild asked for
    // above.
    rebuild();
}

ComingSoonModel::~ComingSoonModel() {
    // The connections and timers call back into this object, so they are stopped before its
    // members go.
    for (auto& c : bag_) c.disconnect();
    keyWatch_.disconnect();
    debounce_.cancel();
    tick_.cancel();
    midnight_.cancel();
}

// Each change restarts the wait, so a burst of changes in several stores ends in one rebuild after
// the last.
void ComingSoonModel::storeChanged() {
    debounce_.cancel();
    debounce_ = services_.time->after(debounce, [this] { rebuild(); });
}

// The timer fires once, so each tick arms the next before doing its work.
void ComingSoonModel::scheduleTick() {
    tick_ = services_.time->after(period, [this] {
        scheduleTick();
        rebuild();
        if (!services_.trace.isVerifying()) services_.arrivals.refreshIfStale(false);
    });
}

void ComingSoonModel::scheduleMidnight() {
    // The start of the next local day, stepped from today's noon so a
    // daylight-saving day counts right; one second past it for safety.
    const auto calendar = services_.calendar();
    const double now = services_.time->wall();
    const DayKey today = DayKey::of(now, calendar);
    const double tomorrowNoon = today.adding(1, calendar).noon(calendar);
    // At 22:00 tomorrow's noon is 14 hours off, so the wait is 2 hours, 7200 s, and the timer is
    // set for 7201. If the clocks go forward an hour in the early morning, noon less 12 hours is
    // 23:00 today, so the timer fires an hour early. The wait is then -1 s, the fallback of 3600
    // applies, and the next firing comes just after midnight.
    double wait = tomorrowNoon - 12 * 3600.0 - now;
    // A zone whose midnight moved by its summer time: look again by noon.
    if (!std::isfinite(wait) || wait <= 0 || wait > 26 * 3600.0) wait = 3600;
    // rebuild also calls this, so the pending timer is dropped first to keep a single one running.
    midnight_.cancel();
    midnight_ = services_.time->after(wait + 1, [this] {
        scheduleMidnight();
        rebuild();
    });
}

void ComingSoonModel::rebuild() {
    ++rebuilds_;
    const auto calendar = services_.calendar();
    // Shared and const, so the route can encode this snapshot later while the model goes on to
    // build another.
    lastSnapshot_ = std::make_shared<const ComingSoonSnapshot>(snapshot(services_.time->wall()));
    feed.set(ComingSoonFeed(*lastSnapshot_, services_.upNext.queue.get(), filter.get(), services_.time->wall(),
                            calendar, {}, services_.sources));
    {
        // Only the pointer changes hands under the lock; the encoding is left to the first
        // request, and a snapshot replaced before then is never encoded.
        std::lock_guard lock(wire_->lock);
        wire_->pending = lastSnapshot_;
    }
    const auto& current = feed.get();
    // A selection of today or later is kept across rebuilds. A missing or past one moves to the
    // feed's first day, or to today if the feed has no days.
    if (!selectedDay.get() || selectedDay.get()->raw < current.today.raw)
        selectedDay.set(current.days.empty() ? current.today : current.days.front().key);
    // The summary is written for the first rebuild of a verification run only.
    if (services_.trace.isVerifying() && !wroteVerifySummary_) {
        wroteVerifySummary_ = true;
        services_.trace.writeSummary(layout.get(), current);
    }
    // A new day or zone moves midnight.
    scheduleMidnight();
}

// Rereads the queue and the clock but keeps the last snapshot, so the served data is unchanged by
// a filter.
void ComingSoonModel::refilter(ComingSoonFilter next) {
    if (!lastSnapshot_) return;
    feed.set(ComingSoonFeed(*lastSnapshot_, services_.upNext.queue.get(), next, services_.time->wall(),
                            services_.calendar(), {}, services_.sources));
}

ComingSoonSnapshot ComingSoonModel::snapshot(double now) const {
    // A count of snapshots taken; the cast lets this const method bump it.
    const_cast<ComingSoonModel*>(this)->snapshots_++;
    std::vector<ComingSoonSnapshot::Show> shows;
    for (const auto& show : services_.upNext.shows.get()) shows.push_back(snapshotShow(show));
    return ComingSoonSnapshot(now, std::move(shows), services_.arrivals.arrivals.get(),
                              services_.arrivals.fetchedAt.get());
}

ComingSoonSnapshot::Show ComingSoonModel::snapshotShow(const FollowedShow& show) const {
    ComingSoonSnapshot::Show out;
    out.tmdbID = show.tmdbID;
    out.name = show.name;
    out.channelID = show.channelID;
    auto channel = services_.channelOf(show.channelID);
    // An unknown channel shows its id in place of a name.
    out.channelName = channel ? channel->name : show.channelID;
    out.posterPath = show.posterPath;
    out.imdbID = show.imdbID;
    out.isAnime = isAnimeChannel(show.channelID);
    out.scheduleNote = show.scheduleNote;
    // The lists are joined as they are, so an episode in more than one appears more than once in
    // the snapshot.
    if (show.airings) out.episodes.insert(out.episodes.end(), show.airings->begin(), show.airings->end());
    if (show.allEpisodes) out.episodes.insert(out.episodes.end(), show.allEpisodes->begin(), show.allEpisodes->end());
    if (show.lastAiring) out.episodes.push_back(*show.lastAiring);
    // Falls back to the last and next episodes only when there is nothing else and no schedule has
    // been marked as fetched. A schedule fetched and found empty therefore stays empty.
    if (out.episodes.empty() && !show.scheduleOKAt) {
        for (const auto* episode : {&show.last, &show.next}) {
            if (!*episode) continue;
            TVmazeAiring airing;
            airing.season = (*episode)->season;
            airing.number = (*episode)->number;
            airing.name = (*episode)->name;
            airing.airDate = (*episode)->airDate;
            // Only a date is copied here, so the airing must not claim a time.
            airing.hasTime = false;
            airing.kind = TVmazeAiring::Kind::streaming;
            out.episodes.push_back(std::move(airing));
        }
    }
    return out;
}

// Returns a copy, which stays usable after a rebuild replaces the feed.
std::optional<ComingSoonFeed::FilmItem> ComingSoonModel::film(const std::string& id) const {
    for (const auto& f : feed.get().films)
        if (f.id == id) return f;
    return std::nullopt;
}

// Encodes a waiting snapshot at most once; later calls return the stored bytes until rebuild
// leaves a new one.
std::string ComingSoonModel::Wire::current() {
    std::lock_guard hold(lock);
    if (pending) {
        try {
            std::string bytes = pending->encoded();
            // Swapped in only after encoding succeeded, so a throw leaves the earlier bytes whole.
            data.swap(bytes);
        } catch (const std::exception& e) {
            Log::line(std::string("Coming Soon: the household snapshot could not be encoded (") + e.what() +
                      "); the previous one stays");
        }
        // Dropped after a failure too, so the same snapshot is not tried again, and logged again,
        // at each request.
        pending.reset();
    }
    return data;
}

std::string ComingSoonModel::served() const { return wire_->current(); }

std::optional<std::string> ComingSoonModel::storedLayout() const {
    return ComingSoonSettings::layout.stored(services_.layoutStore);
}

void ComingSoonModel::select(ComingSoonLayout next) {
    if (next == layout.get()) return;
    // The willSet connection made in the constructor stores the choice during this call.
    layout.set(next);
    services_.trace.trace("layout " + std::string(next.id()));
}

std::optional<std::string> ComingSoonModel::onChannelSite(const std::optional<std::string>& address,
                                                          const Channel& channel) {
    if (!address) return std::nullopt;
    auto host = webHost(*address);
    auto site = webHost(channel.startURL);
    if (!host || !site) return std::nullopt;
    if (site->starts_with("www.")) site->erase(0, 4);
    if (*host == *site || (host->size() > site->size() && host->ends_with("." + *site))) return address;
    return std::nullopt;
}

// A host zone for which screenCalendar gives no calendar falls back to UTC.
unicode::ZoneCalendar ComingSoonModel::hostCalendar() {
    const auto host = unicode::ZoneCalendar::host("en_US_POSIX");
    if (auto calendar = ComingSoonFeed::screenCalendar(host.zoneId())) return *calendar;
    return *ComingSoonFeed::screenCalendar("UTC");
}

bool ComingSoonModel::browsable(const std::string& address) { return webHost(address).has_value(); }

// Picks the address in order: the show's last one if it lies on the channel's site, else a search
// for the show's stored name, else a search for the name passed in. The last covers a show that is
// no longer followed.
void ComingSoonModel::openOnChannel(std::int64_t showID, const std::string& name, const std::string& channelID,
                                    const std::string& prefix, const std::string& suffix, ChannelState& state) {
    auto channel = services_.channelOf(channelID);
    if (!channel) {
        services_.trace.trace(prefix + ": no channel " + channelID + ", showing the show instead");
        // With no channel to open, the show's detail is opened and state is left untouched.
        openShow(showID);
        return;
    }
    std::optional<std::string> address;
    for (const auto& show : services_.upNext.shows.get()) {
        if (show.tmdbID != showID) continue;
        address = onChannelSite(show.lastURL, *channel);
        if (!address) address = ChannelSearch::searchURL(*channel, show.name, services_.searchSites);
        break;
    }
    if (!address) address = ChannelSearch::searchURL(*channel, name, services_.searchSites);
    services_.trace.trace(prefix + " " + suffix + " -> " + channel->id + " " + *address);
    detail.set(std::nullopt);
    // Set before open, so the address is already in place when the channel opens.
    state.pendingURL.set(*address);
    state.open(*channel);
}

void ComingSoonModel::openEpisode(const ComingSoonFeed::EpisodeItem& episode, ChannelState& state) {
    openOnChannel(episode.showID, episode.showName, episode.channelID, "episode " + episode.id,
                  episode.showName + " " + episode.code, state);
}

void ComingSoonModel::openShowOnChannel(const ComingSoonFeed::ShowRow& row, ChannelState& state) {
    openOnChannel(row.showID, row.name, row.channelID, "show " + std::to_string(row.showID), row.name, state);
}

void ComingSoonModel::openShow(std::int64_t showID) {
    services_.trace.trace("show " + std::to_string(showID) + " -> detail");
    detail.set(Detail::show(showID));
}

void ComingSoonModel::openFilm(const ComingSoonFeed::FilmItem& item) {
    services_.trace.trace("film " + item.id + " " + item.title + " -> detail");
    detail.set(Detail::film(item.id));
}

void ComingSoonModel::openDay(const DayKey& day) {
    // The day is selected in either case; the detail opens only where no inline panel shows it.
    selectedDay.set(day);
    const bool inline_ = layout.get() == ComingSoonLayout::monthGrid && monthPanelInline;
    services_.trace.trace("day " + day.raw + " -> " + (inline_ ? "panel" : "detail"));
    if (!inline_) detail.set(Detail::day(day));
}

void ComingSoonModel::openOffer(const ComingSoonFeed::Offer& offer, const ComingSoonFeed::FilmItem& item,
                                ChannelState& state) {
    std::optional<Channel> channel;
    if (offer.channelID) channel = services_.channelOf(*offer.channelID);
    // A known channel wins over the offer's own link: a link off the channel's site is replaced by
    // a search there for the title.
    if (channel) {
        auto address = onChannelSite(offer.link, *channel);
        if (!address) address = ChannelSearch::searchURL(*channel, item.title, services_.searchSites);
        services_.trace.trace("offer " + item.id + " -> " + channel->id + " " + *address);
        detail.set(std::nullopt);
        state.pendingURL.set(*address);
        state.open(*channel);
        return;
    }
    // Without a channel, only an http or https link with a host goes to the browser; anything else
    // does nothing.
    if (!offer.link || !browsable(*offer.link)) return;
    services_.trace.trace("offer " + item.id + " -> browser " + *offer.link);
    if (services_.openInBrowser) services_.openInBrowser(*offer.link);
}

void ComingSoonModel::toggleQueue(const ComingSoonFeed::FilmItem& item) {
    if (!item.tmdbMovieID) return;
    const auto id = *item.tmdbMovieID;
    // Goes by the state the item was drawn with, so the action matches what the button showed.
    if (item.inQueue) {
        services_.ledger.removeFilm(id);
        services_.upNext.refreshQueue();
        services_.trace.trace("queue remove " + std::to_string(id));
    } else {
        const StreamingAvailabilityArrival* found = nullptr;
        for (const auto& a : services_.arrivals.arrivals.get())
            if (a.tmdbMovieID == id) {
                found = &a;
                break;
            }
        // The film has left the arrivals since the item was made: nothing is added, and the
        // rebuild brings the screen up to date.
        if (!found) {
            rebuild();
            return;
        }
        // Copied, so addFilm does not work from a pointer into the arrivals list.
        const auto arrival = *found;
        services_.upNext.addFilm(arrival);
        services_.trace.trace("queue add " + std::to_string(id));
    }
    rebuild();
}

void ComingSoonModel::setWatched(const ComingSoonFeed::FilmItem& item, bool watched) {
    if (!item.tmdbMovieID) return;
    services_.ledger.setFilmWatched(*item.tmdbMovieID, watched);
    // The ledger is written first, then the queue refreshed, then the feed rebuilt, since rebuild
    // reads upNext.queue and not the ledger.
    services_.upNext.refreshQueue();
    services_.trace.trace("watched " + std::to_string(*item.tmdbMovieID) + " " + (watched ? "true" : "false"));
    rebuild();
}

}  // namespace orlen
