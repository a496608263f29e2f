// The feed builder: one snapshot, the queue, the filter, the moment and the
// screen calendar to one whole feed.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoon/ComingSoonShowRows.hpp"
#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoon/SortStably.hpp"
#include "I18n/CaseMapping.hpp"

namespace orlen {

namespace {

using Feed = ComingSoonFeed;
using Listed = ComingSoonShowRows::Listed;

// A film arrival older than this when the feed is built gets a dated note;
// a snapshot older than the other, a dated schedule note. Equal is not older.
constexpr double arrivalsAgeLimit = 172800;
constexpr double scheduleAgeLimit = 21600;
constexpr int weekLength = 7;
// Arrival times a day can be told for: 1970 to the last second of 9999.
// Anything else from a provider, a cache or a peer's snapshot is no date.
constexpr std::int64_t latestArrival = 253402300799;

const char* const followNote = "Follow a show in Settings \u25B8 Watching and its episodes appear here.";
const char* const keyNote =
    "Film arrivals appear once a Streaming Availability key is saved in Settings \u25B8 Watching on a computer.";

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::int64_t seasonOf(const Feed::EpisodeItem& item) { return item.key ? item.key->season : 0; }
std::int64_t numberOf(const Feed::EpisodeItem& item) { return item.key ? item.key->number : 0; }

// "1399-S8E3"; a special "1399-S0-special-2026-01-10-Behind the Scenes".
std::string episodeID(std::int64_t showID, const TVmazeAiring& airing) {
    // Each number takes at most 20 characters.
    char text[64];
    char* end = std::to_chars(text, text + 20, showID).ptr;
    *end++ = '-';
    *end++ = 'S';
    end = std::to_chars(end, end + 20, airing.season).ptr;
    if (airing.number) {
        *end++ = 'E';
        end = std::to_chars(end, end + 20, *airing.number).ptr;
        return std::string(text, end);
    }
    constexpr std::string_view special = "-special-";
    const std::string_view date = airing.airDate ? std::string_view(*airing.airDate) : std::string_view();
    std::string id;
    id.reserve(static_cast<std::size_t>(end - text) + special.size() + date.size() + 1 + airing.name.size());
    id.append(text, end).append(special).append(date).append(1, '-').append(airing.name);
    return id;
}

// By exact moment, an airing without one before any with one.
bool earlier(const Feed::EpisodeItem& a, const Feed::EpisodeItem& b) { return a.instant < b.instant; }

// An item of the window with its sort keys: its day as DayKey::number, and
// its show's name as its rank in code-point order (equal names share one).
struct Placed {
    const Feed::EpisodeItem* item = nullptr;
    std::int64_t day = 0;
    std::size_t nameRank = 0;
};

// The order of a day's list: by exact moment, show, season and number.
bool beforeInDay(const Placed& a, const Placed& b) {
    if (a.item->instant != b.item->instant) return earlier(*a.item, *b.item);
    if (a.nameRank != b.nameRank) return a.nameRank < b.nameRank;
    if (seasonOf(*a.item) != seasonOf(*b.item)) return seasonOf(*a.item) < seasonOf(*b.item);
    return numberOf(*a.item) < numberOf(*b.item);
}

// Each show's name's rank among all the shows' names in code-point order.
std::vector<std::size_t> nameRanksOf(const std::vector<const ComingSoonSnapshot::Show*>& shows) {
    std::vector<std::size_t> order(shows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return shows[a]->name < shows[b]->name; });
    std::vector<std::size_t> ranks(shows.size());
    std::size_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && shows[order[i]]->name != shows[order[i - 1]]->name) ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

class Builder {
public:
    Builder(Feed& feed, const ComingSoonSnapshot& snapshot, const QueueState& queue, double now,
            ComingSoonTestHooks hooks, const ComingSoonSources& sources)
        : feed_(feed), snapshot_(snapshot), queue_(queue), now_(now), hooks_(hooks), sources_(sources),
          usableHosts_(TitleLinks::UsableHosts::of(sources.linkHosts)) {
        noProgress_.rule = queue.rule;
    }

    void build() {
        const unicode::ZoneCalendar& calendar = feed_.calendar;
        feed_.today = DayKey::of(now_, calendar);
        feed_.end = feed_.today.adding(Feed::windowDays, calendar);
        todayNumber_ = feed_.today.number();
        endNumber_ = feed_.end.number();
        windowStart_ = secondsOf(calendar.startOfDay(instantOf(feed_.today.noon(calendar))));
        windowEnd_ = secondsOf(calendar.startOfDay(instantOf(feed_.end.adding(1, calendar).noon(calendar))));

        for (const ComingSoonSnapshot::Show& show : snapshot_.shows)
            if (seenShows_.insert(show.tmdbID).second) shows_.push_back(&show);

        // A filter builds only what it shows: the films alone need no show
        // rows or episode items, the episodes alone no films.
        const ComingSoonFilter filter = feed_.filter;
        const bool episodesShown = filter != ComingSoonFilter::films;
        const bool filmsShown = filter != ComingSoonFilter::episodes;
        if (episodesShown) {
            std::vector<Feed::ShowRow> rows;
            rows.reserve(shows_.size());
            std::size_t items = 0;
            for (const ComingSoonSnapshot::Show* show : shows_) {
                rows.push_back(showEpisodes(*show));
                items += rows.back().upcoming.size();
            }
            // The items stay in their rows' lists, which the rows' moves and
            // copies share: the feed's order is a list of pointers to them,
            // sorted by keys worked out once (the day's number, the show
            // name's rank among the shows).
            const std::vector<std::size_t> nameRanks = nameRanksOf(shows_);
            episodes_.reserve(items);
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (const Feed::EpisodeItem& e : rows[r].upcoming) episodes_.push_back({&e, e.day.number(), nameRanks[r]});
            std::stable_sort(episodes_.begin(), episodes_.end(), [](const Placed& a, const Placed& b) {
                if (a.day != b.day) return a.day < b.day;
                if (a.item->instant != b.item->instant) return earlier(*a.item, *b.item);
                if (a.nameRank != b.nameRank) return a.nameRank < b.nameRank;
                return a.item->id < b.item->id;
            });
            ComingSoonShowRows::sort(rows, unicode::Collator::make(sources_.collationLocale,
                                                                   unicode::Collator::Strength::secondary));
            feed_.shows = std::move(rows);
            feed_.nextForYou.reserve(static_cast<std::size_t>(
                std::count_if(feed_.shows.begin(), feed_.shows.end(), [](const Feed::ShowRow& row) { return row.next.has_value(); })));
            for (const Feed::ShowRow& row : feed_.shows)
                if (row.next) feed_.nextForYou.push_back(row);
        }
        if (filmsShown) {
            buildFilms();
            filmsInWindow_ = films_.size();
            feed_.films = std::move(films_);
        }

        feed_.spotlight = spotlight();
        feed_.episodeCount = static_cast<std::int64_t>(episodes_.size());
        buildDays();
        buildWeeks();
        feed_.filmCount = static_cast<std::int64_t>(feed_.films.size());
        feed_.subtitle = subtitle(episodesShown, filmsShown);
        feed_.notes = notes(episodesShown, filmsShown);
        feed_.credits = credits(episodesShown, filmsShown);
    }

private:
    bool inWindow(const DayKey& key) const { return key.raw >= feed_.today.raw && key.raw <= feed_.end.raw; }

    // The show's items into the list of all episodes; its row.
    Feed::ShowRow showEpisodes(const ComingSoonSnapshot::Show& show) {
        const unicode::ZoneCalendar& calendar = feed_.calendar;
        // A numbered airing's id is its season and number, so those stand in
        // for it: sorted by key, then position, the first of each run is the
        // first listed and the rest are dropped. A special's id is made whole.
        // The lists below are the builder's, reused from show to show.
        const std::size_t count = show.episodes.size();
        auto& byKey = byKey_;
        byKey.clear();
        for (std::size_t i = 0; i < count; ++i)
            if (const TVmazeAiring& a = show.episodes[i]; a.number) byKey.push_back({{a.season, *a.number}, i});
        if (!std::is_sorted(byKey.begin(), byKey.end())) std::sort(byKey.begin(), byKey.end());  // mostly in order
        // Where each airing is in `airings`; a repeated key's position marks
        // it dropped.
        constexpr std::size_t dropped = SIZE_MAX;
        auto& listedAt = listedAt_;
        listedAt.assign(count, 0);
        for (std::size_t j = 1; j < byKey.size(); ++j)
            if (byKey[j].first == byKey[j - 1].first) listedAt[byKey[j].second] = dropped;

        // Room for every airing, so the pointers into the list stay put.
        auto& airings = airings_;
        airings.clear();
        airings.reserve(count);
        auto& listedHere = listedHere_;
        listedHere.clear();
        std::unordered_set<std::string> specials;
        for (std::size_t i = 0; i < count; ++i) {
            const TVmazeAiring& airing = show.episodes[i];
            std::string id;
            if (listedAt[i] == dropped) continue;
            if (!airing.number && !specials.insert(id = episodeID(show.tmdbID, airing)).second) continue;
            listedAt[i] = airings.size();
            Listed& listed = airings.emplace_back();
            listed.airing = &airing;
            if (!airing.number) listed.id = std::move(id);
            listed.instant = airing.instant();
            if (!listed.instant && airing.airDate) listed.date = DayKey::numberOf(*airing.airDate);
            // A timed airing is in the window when its moment falls between
            // today's first instant and the one after `end`: its day is only
            // worked out when it is.
            if (listed.instant ? *listed.instant >= windowStart_ && *listed.instant < windowEnd_
                               : listed.date && listed.date >= todayNumber_ && listed.date <= endNumber_)
                listedHere.push_back(&listed);
        }
        auto& index = index_;
        index.clear();
        for (const auto& [key, position] : byKey)
            if (listedAt[position] != dropped) index.push_back({key, &airings[listedAt[position]]});

        const auto found = queue_.progress.find(show.tmdbID);
        const EpisodeProgress& progress = found == queue_.progress.end() ? noProgress_ : found->second;
        std::vector<Feed::EpisodeItem> items(listedHere.size());
        for (std::size_t i = 0; i < items.size(); ++i) fill(items[i], show, *listedHere[i], progress);
        sortStably(items, [&](std::size_t i, std::size_t j) {
            const Feed::EpisodeItem &a = items[i], &b = items[j];
            if (a.day.raw != b.day.raw) return a.day.raw < b.day.raw;
            if (a.instant != b.instant) return earlier(a, b);
            if (seasonOf(a) != seasonOf(b)) return seasonOf(a) < seasonOf(b);
            return numberOf(a) < numberOf(b);
        });
        return ComingSoonShowRows::row(show, airings, index, std::move(items), progress,
                                       {now_, &feed_.today, &calendar, &sources_.linkHosts, &usableHosts_});
    }

    void fill(Feed::EpisodeItem& e, const ComingSoonSnapshot::Show& show, const Listed& listed,
              const EpisodeProgress& progress) const {
        const unicode::ZoneCalendar& calendar = feed_.calendar;
        const TVmazeAiring& airing = *listed.airing;
        e.id = airing.number ? episodeID(show.tmdbID, airing) : listed.id;
        e.showID = show.tmdbID;
        e.showName = show.name;
        ComingSoonShowRows::copyShow(show, e);
        if (airing.number) e.key = EpisodeKey{airing.season, *airing.number};
        e.code = airing.code();
        e.title = ComingSoonText::realTitle(airing.name);
        e.instant = listed.instant;
        if (listed.instant) {
            // The day and the clock time of one reading of the calendar.
            const unicode::WallTime wall = calendar.wall(instantOf(*listed.instant));
            e.day = DayKey(wall.year, wall.month, wall.day);
            std::string time = ComingSoonText::time(wall);
            const std::string& zone = zoneText(*listed.instant);
            time.reserve(time.size() + 1 + zone.size());
            e.timeText = std::move(time.append(1, ' ').append(zone));
        } else {
            e.day = *listed.day(calendar);
        }
        e.isBroadcast = airing.kind == TVmazeAiring::Kind::broadcast;
        if (airing.outlet && !airing.outlet->empty()) e.outlet = airing.outlet;
        e.whereText = Feed::whereText(show, &airing, e.timeText);
        const std::string& dayText = longText(e.day);
        if (!e.isBroadcast && e.timeText) {
            e.whenText.reserve(dayText.size() + 2 + e.timeText->size());
            e.whenText.append(dayText).append(", ").append(*e.timeText);
        } else {
            e.whenText = dayText;
        }
        e.isPremiere = airing.number == 1 && airing.season >= 1;
        e.aired = listed.isOut(now_, feed_.today);
        e.seen = e.key && progress.isSeen(*e.key);
    }

    // A day's long text, once per day: the weekday takes the calendar.
    const std::string& longText(const DayKey& day) const {
        auto [at, added] = longTexts_.try_emplace(day.number());
        if (added) at->second = ComingSoonText::longText(day, feed_.calendar);
        return at->second;
    }

    // The zone's name at an instant, once per offset from UTC: opening a
    // formatter for every airing would cost more than the rest of the build.
    const std::string& zoneText(double instant) const {
        const int offset = feed_.calendar.offsetSeconds(instantOf(instant));
        auto at = zoneTexts_.find(offset);
        if (at == zoneTexts_.end()) at = zoneTexts_.emplace(offset, ComingSoonText::zone(feed_.calendar, instant)).first;
        return at->second;
    }

    void buildFilms() {
        struct Group {
            std::string key;
            DayKey day;
            std::vector<const StreamingAvailabilityArrival*> rows;
        };
        const ArrivalDays newYork;
        const unicode::ZoneCalendar& filmCalendar = hooks_.filmDayInScreenZone ? feed_.calendar : newYork.calendar();
        std::vector<Group> groups;
        std::unordered_map<std::string, std::size_t> byKey;
        for (const StreamingAvailabilityArrival& arrival : snapshot_.arrivals) {
            if (!isIncluded(arrival.access)) continue;
            if (arrival.timestamp < 0 || arrival.timestamp > latestArrival) continue;
            DayKey day = DayKey::of(static_cast<double>(arrival.timestamp), filmCalendar);
            if (!inWindow(day)) continue;
            // "tmdb603-2026-01-15" or "sa82811-2026-01-15", in one piece.
            std::string key;
            char digits[24];
            std::string_view id = arrival.showID;
            if (arrival.tmdbMovieID)
                id = std::string_view(digits, std::to_chars(digits, digits + sizeof digits, *arrival.tmdbMovieID).ptr);
            key.reserve(4 + id.size() + 1 + day.raw.size());
            key.append(arrival.tmdbMovieID ? "tmdb" : "sa").append(id).append(1, '-').append(day.raw);
            auto [at, opened] = byKey.emplace(key, groups.size());
            if (opened) groups.push_back({std::move(key), std::move(day), {}});
            groups[at->second].rows.push_back(&arrival);
        }

        std::vector<std::string> lowered;
        films_.reserve(groups.size());
        lowered.reserve(groups.size());
        for (const Group& group : groups) {
            films_.push_back(film(group.key, group.day, group.rows));
            lowered.push_back(unicode::lower(films_.back().title));
        }
        sortStably(films_, [&](std::size_t a, std::size_t b) {
            if (films_[a].day.raw != films_[b].day.raw) return films_[a].day.raw < films_[b].day.raw;
            return lowered[a] < lowered[b];
        });
    }

    Feed::FilmItem film(const std::string& key, const DayKey& day,
                        const std::vector<const StreamingAvailabilityArrival*>& rows) const {
        const StreamingAvailabilityArrival& first = *rows.front();
        Feed::FilmItem f;
        f.id.reserve(5 + key.size());
        f.id.append("film-").append(key);
        f.tmdbMovieID = first.tmdbMovieID;
        f.title = first.title;
        f.year = first.year;
        f.imdbID = first.imdbID;
        f.posterURL = StreamingAvailability::webAddress(first.posterURL);
        f.day = day;
        std::unordered_set<std::string> services;
        for (const StreamingAvailabilityArrival* row : rows) {
            if (!services.insert(row->serviceID).second) continue;
            f.offers.push_back({row->serviceID, row->serviceName, row->channelID, row->accessLabel(),
                                StreamingAvailability::webAddress(row->link)});
        }
        if (first.tmdbMovieID)
            if (auto queued = queue_.films.find(*first.tmdbMovieID); queued != queue_.films.end()) {
                f.inQueue = queued->second.inQueue;
                f.watched = queued->second.watched;
            }
        f.links = TitleLinks::links(first.title, TitleLinks::Kind::film, first.tmdbMovieID, first.imdbID,
                                    sources_.linkHosts, usableHosts_);
        const std::string& dayText = longText(day);
        f.whenText.reserve(8 + dayText.size());
        f.whenText.append("Arrives ").append(dayText);
        return f;
    }

    void buildDays() {
        // The episodes and the films both run in day order: each day takes
        // the next run of either. A day's episodes are its own list, which
        // its entries point into; its films list is shared by its entry, and
        // its copies in the weeks grid and the week lists share them all.
        const std::vector<Feed::FilmItem>& films = feed_.films;
        const DayKey tomorrow = feed_.today.adding(1, feed_.calendar);
        std::size_t e = 0, f = 0;
        std::vector<Placed> list;
        while (e < episodes_.size() || f < films.size()) {
            const bool episodeFirst =
                e < episodes_.size() && (f == films.size() || episodes_[e].day <= films[f].day.number());
            Feed::Day day;
            day.key = episodeFirst ? episodes_[e].item->day : films[f].day;
            const std::int64_t dayNumber = day.key.number();
            list.clear();
            while (e < episodes_.size() && episodes_[e].day == dayNumber) list.push_back(episodes_[e++]);
            const std::size_t filmsFrom = f;
            while (f < films.size() && films[f].day.number() == dayNumber) ++f;

            std::stable_sort(list.begin(), list.end(), beforeInDay);
            std::vector<Feed::EpisodeItem> episodes;
            episodes.reserve(list.size());
            for (const Placed& placed : list) episodes.push_back(*placed.item);
            day.isToday = day.key == feed_.today;
            day.episodes = std::move(episodes);
            day.films = std::vector<Feed::FilmItem>(films.begin() + static_cast<std::ptrdiff_t>(filmsFrom),
                                                    films.begin() + static_cast<std::ptrdiff_t>(f));
            const std::size_t episodeCount = day.episodes.size(), filmCount = day.films.size();
            const bool withFilms = filmCount > 0;
            std::vector<Feed::Entry> entries;
            entries.reserve(episodeCount + (withFilms ? 1 : 0));
            if (withFilms && hooks_.filmsFirst) entries.push_back(Feed::Entry::films(day.films));
            for (std::size_t i = 0; i < episodeCount; ++i)
                entries.push_back(Feed::Entry::episode(day.episodes.share(i)));
            if (withFilms && !hooks_.filmsFirst) entries.push_back(Feed::Entry::films(day.films));
            day.entries = std::move(entries);
            day.heading = ComingSoonText::heading(day.key, feed_.today, tomorrow, longText(day.key));
            if (episodeCount > 0) day.summary = counted(episodeCount, "episode", "episodes");
            if (withFilms) {
                if (!day.summary.empty()) day.summary += ", ";
                day.summary += counted(filmCount, "film", "films");
            }
            feed_.days.push_back(std::move(day));
        }
    }

    void buildWeeks() {
        const unicode::ZoneCalendar& calendar = feed_.calendar;
        std::unordered_map<std::string, const Feed::Day*> index;
        for (const Feed::Day& day : feed_.days) index.emplace(day.key.raw, &day);

        const int offset = (feed_.today.weekday(calendar) - calendar.firstWeekday() + 2 * weekLength) % weekLength;
        DayKey start = feed_.today.adding(-offset, calendar);
        // A window of 32 days spans six weeks at most; the bound only matters
        // should the calendar stop moving.
        while (start.raw <= feed_.end.raw && feed_.weeks.size() < 6) {
            Feed::Week week;
            week.start = start;
            week.label = feed_.weeks.empty() ? "This week" : "Week of " + ComingSoonText::shortText(start);
            for (int i = 0; i < weekLength; ++i) {
                if (week.cells.empty()) week.cells.reserve(weekLength);
                Feed::Cell cell;
                cell.key = i == 0 ? start : start.adding(i, calendar);
                cell.inWindow = inWindow(cell.key);
                cell.isToday = cell.key == feed_.today;
                if (auto at = index.find(cell.key.raw); at != index.end()) cell.day = *at->second;
                week.cells.push_back(std::move(cell));
            }
            feed_.weeks.push_back(std::move(week));
            DayKey next = start.adding(weekLength, calendar);
            if (next.raw <= start.raw) break;
            start = std::move(next);
        }

        feed_.thisWeekEnd = feed_.weeks.empty() ? feed_.today : feed_.weeks.front().cells.back().key;
        const auto laterFrom = std::find_if(feed_.days.begin(), feed_.days.end(), [&](const Feed::Day& day) {
            return day.key.raw > feed_.thisWeekEnd.raw;
        });
        feed_.thisWeek.reserve(static_cast<std::size_t>(laterFrom - feed_.days.begin()));
        feed_.later.reserve(static_cast<std::size_t>(feed_.days.end() - laterFrom));
        for (const Feed::Day& day : feed_.days)
            (day.key.raw <= feed_.thisWeekEnd.raw ? feed_.thisWeek : feed_.later).push_back(day);
    }

    std::optional<Feed::EpisodeItem> spotlight() const {
        for (const Placed& e : episodes_)
            if (e.item->isPremiere && !e.item->aired) return *e.item;
        for (const Placed& e : episodes_)
            if (!e.item->aired) return *e.item;
        return std::nullopt;
    }

    std::string subtitle(bool episodesShown, bool filmsShown) const {
        std::string text = ComingSoonText::shortText(feed_.today) + " to " + ComingSoonText::shortText(feed_.end);
        if (episodesShown) text += ", " + counted(shows_.size(), "show you follow", "shows you follow");
        if (filmsShown && (snapshot_.arrivalsFetchedAt || filmsInWindow_ > 0))
            text += ", " + counted(filmsInWindow_, "film arriving", "films arriving");
        return text;
    }

    std::vector<std::string> notes(bool episodesShown, bool filmsShown) const {
        const unicode::ZoneCalendar& calendar = feed_.calendar;
        std::vector<std::string> notes;
        if (episodesShown && shows_.empty()) notes.emplace_back(followNote);
        if (filmsShown) {
            if (const auto& fetched = snapshot_.arrivalsFetchedAt) {
                if (now_ - *fetched > arrivalsAgeLimit)
                    notes.push_back("Film arrivals as of " + ComingSoonText::shortText(DayKey::of(*fetched, calendar)) +
                                    ".");
            } else if (snapshot_.arrivals.empty()) {
                notes.emplace_back(keyNote);
            }
        }
        const double generated = snapshot_.generatedAt;
        if (now_ - generated > scheduleAgeLimit)
            notes.push_back("Schedule as of " + ComingSoonText::shortText(DayKey::of(generated, calendar)) + ", " +
                            ComingSoonText::time(generated, calendar) + ".");
        for (const ComingSoonSnapshot::Show* show : shows_)
            if (show->scheduleNote) notes.push_back(show->name + ": " + *show->scheduleNote + ".");
        return notes;
    }

    std::vector<Feed::Credit> credits(bool episodesShown, bool filmsShown) const {
        std::vector<Feed::Credit> credits;
        if (filmsShown && !snapshot_.arrivals.empty())
            credits.push_back({"Streaming availability by", "Movie of the Night", sources_.arrivalsCreditURL});
        if (episodesShown && !shows_.empty()) {
            credits.push_back({"TV schedules from", "TVmaze", sources_.scheduleCreditURL});
            credits.push_back({"licensed", "CC BY-SA 4.0", sources_.licenseCreditURL});
        }
        return credits;
    }

    Feed& feed_;
    const ComingSoonSnapshot& snapshot_;
    const QueueState& queue_;
    const double now_;
    const ComingSoonTestHooks hooks_;
    const ComingSoonSources& sources_;
    const TitleLinks::UsableHosts usableHosts_;  // the link hosts checked once for every row and film

    std::unordered_set<std::int64_t> seenShows_;
    std::vector<const ComingSoonSnapshot::Show*> shows_;  // first of each TMDB id, in snapshot order
    std::vector<Placed> episodes_;                        // the window's items in the feed's order, in the rows' lists
    std::vector<Feed::FilmItem> films_;                   // every film in the window, until the feed takes them
    std::size_t filmsInWindow_ = 0;
    EpisodeProgress noProgress_;                          // a show's with nothing seen
    double windowStart_ = 0, windowEnd_ = 0;             // the window's first instant, and the one after it
    std::int64_t todayNumber_ = 0, endNumber_ = 0;        // the window's first and last days as DayKey numbers
    mutable std::unordered_map<std::int64_t, std::string> longTexts_;  // by DayKey number

    // A show's working lists, kept from show to show for their room.
    std::vector<std::pair<EpisodeKey, std::size_t>> byKey_;  // numbered airings by key, then position
    std::vector<Listed> airings_;                            // the show's airings after repeats are dropped
    std::vector<std::size_t> listedAt_;                      // by position: where the airing is in `airings_`, or dropped
    ComingSoonShowRows::KeyIndex index_;
    std::vector<const Listed*> listedHere_;                  // the airings in the window
    mutable std::map<int, std::string> zoneTexts_;        // by offset from UTC in seconds
};

}  // namespace

ComingSoonFeed::ComingSoonFeed(const std::optional<ComingSoonSnapshot>& snapshot, const QueueState& queue,
                               ComingSoonFilter filter, double now, unicode::ZoneCalendar calendar,
                               ComingSoonTestHooks hooks, const ComingSoonSources& sources)
    : filter(filter), calendar(std::move(calendar)) {
    if (snapshot) Builder(*this, *snapshot, queue, now, hooks, sources).build();
    else Builder(*this, ComingSoonSnapshot(now, {}, {}), queue, now, hooks, sources).build();
}

ComingSoonFeed::ComingSoonFeed(const ComingSoonSnapshot& snapshot, const QueueState& queue, ComingSoonFilter filter,
                               double now, unicode::ZoneCalendar calendar, ComingSoonTestHooks hooks,
                               const ComingSoonSources& sources)
    : filter(filter), calendar(std::move(calendar)) {
    Builder(*this, snapshot, queue, now, hooks, sources).build();
}

}  // namespace orlen
