#pragma once
// The Coming Soon calendar as one immutable value: the window from today to
// `windowDays` days ahead under one filter, with its days, the weeks grid, a
// row per followed show, the featured episode, the films, counts, header
// texts, notes and credits. The feed builder fills every field in one pass;
// the screens only read it, and a rebuild replaces it whole.
//
// Every nested value compares equal only when all its fields are equal, and
// hashes all its fields in order, except that a film hashes by its id alone
// and a show row by its show id alone (so a value holding films hashes each
// by its id). Instants are seconds since 1970; addresses are texts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ComingSoon/ComingSoonLayout.hpp"
#include "ComingSoon/ComingSoonSnapshot.hpp"
#include "ComingSoon/ComingSoonSources.hpp"
#include "ComingSoon/DayKey.hpp"
#include "ComingSoon/SharedList.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "MediaLedger/EpisodeKey.hpp"
#include "MediaLedger/QueueState.hpp"
#include "MediaMetadata/TitleLinks.hpp"
#include "MediaMetadata/TVmazeShow.hpp"

namespace orlen {

struct ServiceBase;

struct ComingSoonFeed {
    // The window holds today and this many days after it.
    static constexpr std::int64_t windowDays = 31;

    // One dated airing of a followed show.
    struct EpisodeItem {
        std::string id;  // unique within a feed
        std::int64_t showID = 0;  // TMDB's
        std::string showName;
        std::string channelID;
        std::string channelName;
        std::optional<std::string> posterPath;
        bool isAnime = false;
        std::optional<std::string> imdbID;
        std::optional<EpisodeKey> key;  // none for a special
        std::string code;
        std::optional<std::string> title;  // none without a real title
        DayKey day;
        std::optional<double> instant;
        std::optional<std::string> timeText;
        bool isBroadcast = false;
        std::optional<std::string> outlet;
        std::string whereText;
        std::string whenText;
        bool isPremiere = false;
        bool aired = false;
        bool seen = false;

        // The poster at the feed's width; none without a path beginning "/".
        std::optional<std::string> posterURL(const ServiceBase& imageServer) const;
        // "Season premiere, S2 E1" for a premiere, else the code.
        std::string label() const;

        bool operator==(const EpisodeItem&) const = default;
    };

    // One streaming service a film arrives on.
    struct Offer {
        std::string serviceID;
        std::string serviceName;
        std::optional<std::string> channelID;
        std::string accessLabel;
        std::optional<std::string> link;

        bool operator==(const Offer&) const = default;
    };

    // One film arriving on one day.
    struct FilmItem {
        std::string id;  // "film-...", unique within a feed
        std::optional<std::int64_t> tmdbMovieID;
        std::string title;
        std::optional<std::int64_t> year;
        std::optional<std::string> imdbID;
        std::optional<std::string> posterURL;
        DayKey day;
        std::vector<Offer> offers;  // at most one per service
        bool inQueue = false;
        bool watched = false;
        std::vector<TitleLinks::Link> links;
        std::string whenText;

        // The first offer's access label; empty without offers.
        std::string accessLabel() const;
        bool canQueue() const { return tmdbMovieID.has_value(); }

        bool operator==(const FilmItem&) const = default;
    };

    // One item of a day's list: an episode, or all of the day's films. An
    // entry holds its episode or films shared (with the day's own lists, as
    // the builder makes them) and never changes them; it compares as the
    // values it holds. A default entry is an empty episode.
    class Entry {
    public:
        Entry() : value_(std::make_shared<const EpisodeItem>()) {}

        static Entry episode(EpisodeItem item) { return episode(std::make_shared<const EpisodeItem>(std::move(item))); }
        // None stands for an empty episode.
        static Entry episode(std::shared_ptr<const EpisodeItem> item);
        static Entry films(SharedList<FilmItem> items) { return Entry(std::move(items)); }
        const EpisodeItem* episodeItem() const;
        const std::vector<FilmItem>* filmItems() const;

        // The episode's id; "films-" and the first film's day ("films-" alone
        // for no films).
        std::string id() const;

        bool operator==(const Entry& other) const;

    private:
        using Value = std::variant<std::shared_ptr<const EpisodeItem>, SharedList<FilmItem>>;
        explicit Entry(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    // One day of the window with something to show.
    struct Day {
        DayKey key;
        bool isToday = false;
        // The lists are shared by the day's copies (the weeks grid, this week
        // or later) until one of them changes.
        SharedList<EpisodeItem> episodes;
        SharedList<FilmItem> films;
        SharedList<Entry> entries;  // what a day list draws, in order
        std::string heading;
        std::string summary;

        const std::string& id() const { return key.raw; }
        bool isEmpty() const { return episodes.empty() && films.empty(); }

        bool operator==(const Day&) const = default;
    };

    // One square of the weeks grid.
    struct Cell {
        DayKey key;
        bool inWindow = false;
        bool isToday = false;
        std::optional<Day> day;  // none when nothing is shown or outside the window

        const std::string& id() const { return key.raw; }

        bool operator==(const Cell&) const = default;
    };

    // One row of the weeks grid: seven cells from the calendar's first weekday.
    struct Week {
        DayKey start;
        std::string label;
        std::vector<Cell> cells;

        const std::string& id() const { return start.raw; }
        bool hasAnything() const;

        bool operator==(const Week&) const = default;
    };

    // One followed show.
    struct ShowRow {
        std::int64_t showID = 0;  // TMDB's
        std::string name;
        std::string channelID;
        std::string channelName;
        std::optional<std::string> posterPath;
        bool isAnime = false;
        std::optional<std::string> imdbID;
        std::optional<std::string> seenThrough;
        std::optional<EpisodeKey> next;
        std::optional<std::string> nextText;
        std::optional<std::string> nextTitle;
        bool nextIsOut = false;
        std::int64_t unwatchedOut = 0;
        std::optional<std::string> unwatchedText;
        std::string whereText;
        SharedList<EpisodeItem> upcoming;  // shared with the row's copies
        std::vector<TitleLinks::Link> links;
        std::optional<std::string> scheduleNote;

        std::int64_t id() const { return showID; }
        std::optional<std::string> posterURL(const ServiceBase& imageServer) const;

        bool operator==(const ShowRow&) const = default;
    };

    // One attribution line the data's sources ask for.
    struct Credit {
        std::string lead;
        std::string linkText;
        std::string url;

        bool operator==(const Credit&) const = default;
    };

    // An empty feed in `calendar`, for values made by hand.
    explicit ComingSoonFeed(unicode::ZoneCalendar calendar) : calendar(std::move(calendar)) {}

    // The feed of `snapshot` at `now` (seconds since 1970) under `filter`,
    // with the days counted in `calendar` (the screen's) and the seen and
    // queued marks of `queue`. An absent snapshot is an empty one made at
    // `now`. Never fails: unusable airings and arrivals are left out.
    ComingSoonFeed(const std::optional<ComingSoonSnapshot>& snapshot, const QueueState& queue, ComingSoonFilter filter,
                   double now, unicode::ZoneCalendar calendar, ComingSoonTestHooks hooks = {},
                   const ComingSoonSources& sources = {});
    // The same for a present snapshot, read in place.
    ComingSoonFeed(const ComingSoonSnapshot& snapshot, const QueueState& queue, ComingSoonFilter filter, double now,
                   unicode::ZoneCalendar calendar, ComingSoonTestHooks hooks = {}, const ComingSoonSources& sources = {});

    // Where an episode or a show airs or streams: "Streaming on Netflix",
    // "Broadcast on BBC One (GB) at 9pm ET, streaming on Britbox". `airing`
    // none (nullptr) gives the show's channel; the time follows "at" on
    // broadcasts only.
    static std::string whereText(const ComingSoonSnapshot::Show& show, const TVmazeAiring* airing,
                                 const std::optional<std::string>& time);
    // " (GB)"; empty for none, "" and "US".
    static std::string countrySuffix(const std::optional<std::string>& country);
    // The day of the airing's exact moment in `calendar`, else of its air
    // date; none when it has neither or the date names no day.
    static std::optional<DayKey> day(const TVmazeAiring& airing, const unicode::ZoneCalendar& calendar);

    ComingSoonFilter filter = ComingSoonFilter::everything;
    DayKey today;
    DayKey end;
    std::vector<Day> days;
    std::vector<Week> weeks;
    std::vector<ShowRow> shows;
    std::vector<ShowRow> nextForYou;
    std::optional<EpisodeItem> spotlight;
    std::vector<Day> thisWeek;
    DayKey thisWeekEnd;
    std::vector<Day> later;
    std::vector<FilmItem> films;
    std::int64_t episodeCount = 0;
    std::int64_t filmCount = 0;
    std::string title = "Coming Soon";
    std::string subtitle;
    std::vector<std::string> notes;
    std::vector<Credit> credits;
    unicode::ZoneCalendar calendar;

    // A Gregorian calendar in `zoneId` whose weeks start on Sunday, in the
    // locale "en_US_POSIX"; none for a zone ICU does not know.
    static std::optional<unicode::ZoneCalendar> screenCalendar(std::string_view zoneId);

    bool isEmpty() const { return days.empty() && shows.empty(); }
    // The first day with that key, the first row of that show (in `shows`
    // only); none when there is none.
    const Day* day(const DayKey& key) const;
    const ShowRow* show(std::int64_t showID) const;
    // Whether the entries run episodes first and hold at most one films group.
    static bool episodesPrecedeFilms(const Day& day);
};

}  // namespace orlen

#define ORLEN_COMING_SOON_HASH(Type)                                        \
    template <>                                                             \
    struct std::hash<Type> {                                                \
        std::size_t operator()(const Type& value) const noexcept;           \
    };
ORLEN_COMING_SOON_HASH(orlen::ComingSoonFeed::EpisodeItem)
ORLEN_COMING_SOON_HASH(orlen::ComingSoonFeed::FilmItem)
ORLEN_COMING_SOON_HASH(orlen::ComingSoonFeed::Entry)
ORLEN_COMING_SOON_HASH(orlen::ComingSoonFeed::Day)
ORLEN_COMING_SOON_HASH(orlen::ComingSoonFeed::Cell)
ORLEN_COMING_SOON_HASH(orlen::ComingSoonFeed::Week)
ORLEN_COMING_SOON_HASH(orlen::ComingSoonFeed::ShowRow)
#undef ORLEN_COMING_SOON_HASH
