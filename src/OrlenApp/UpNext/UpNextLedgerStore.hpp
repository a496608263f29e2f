#pragma once
// The Up Next store: the followed shows and the film queue mirrored from the
// watch ledger, each show keeping this computer's schedule cache, saved as
// "shows.json" and published to the views. The composition root makes one
// over the ledger it made and tears it down before exit. Main thread only,
// except the "/upnext.ics" route, which reads the calendar box alone.
//
// Start-up: the route, the Coming Soon model touched on the next turn of
// the main loop; then in fixtures mode the fixed shows, offer and queue and
// nothing else; otherwise the three files read (one that does not decode is
// set aside as "refused-<name>", never overwritten), the one-time import of
// the older files, the pending ticks flushed and the ledger mirrored (both
// skipped while the import is deferred or blocked), the observers of ledger
// changes and watch ticks, the ledger's sync, a first refresh 3 s later and
// one every hour; then the live check of a "live:" run and the calendar.
//
// Built here: the mirror, the files, the observers, the timers, the
// fixtures, the live check, the watch evidence (UpNextEvidence.cpp), the
// follow operations (UpNextFollows.cpp), the schedule refresh
// (UpNextRefresh.cpp), the follow offers with automatic following
// (UpNextOffers.cpp) and the release calendar (republishICS, its text made by
// CalendarFeed), with the row order of UpNextOrder.
//
// The network work runs on the store's serial queues, one for the schedule
// refresh, one for accepted offers and one for automatic following, each
// with clients made for the job; the answers come back on the main loop
// while the store lives. The destructor waits for a job still running.
//
// Watch evidence: a "watching" message files its day and address under the
// evidence key (channel key, "|", normalised show name) in "watch-days.json"
// and advances the followed show it names; watch-poll ticks add seconds per
// key and day there and to the pending ticks ("pending-ticks.json"), which go
// to the ledger in whole seconds once one of them holds 300 s, at start-up and
// at quit. A tick the ledger refuses for now stays pending.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "MediaLedger/QueueState.hpp"
#include "MediaMetadata/Film.hpp"
#include "MediaMetadata/StreamingAvailabilityArrival.hpp"
#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/MainQueue.hpp"
#include "MediaMetadata/WatchEvidence.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Published.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/EpisodeTicks.hpp"
#include "UpNext/EvidenceFiles.hpp"
#include "UpNext/FollowOffer.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/LiveCheck.hpp"
#include "UpNext/UpNextStore.hpp"
#include "UpNext/UpNextVerify.hpp"
#include "UpNext/WatchTick.hpp"
#include "UpNext/WatchedTitles.hpp"

namespace orlen {

class Defaults;

class UpNextLedgerStore final : public UpNextStore, public EpisodeTicks, public Observable {
public:
    static constexpr const char* calendarPath = "/upnext.ics";
    static constexpr const char* calendarType = "text/calendar; charset=utf-8";
    static constexpr double firstRefreshDelay = 3.0;
    static constexpr double refreshInterval = 3600;
    // A pending tick holding this many seconds sends every pending tick to
    // the ledger.
    static constexpr double flushAt = 300;

    struct Services {
        MacLedger& ledger;
        NotificationCenter& center;
        std::shared_ptr<Timeline> time;
        // The library servers' shared routes: the calendar's is added.
        MeshRoutes& routes;
        // The application-support folder.
        std::filesystem::path support;
        UpNextVerify verify;
        // The channel of an id (the built-in catalogue, then the user's sites).
        WatchTick::ChannelOf channelOf;
        // The channel pages' watch poll notification (WatchProbe::tickName).
        std::string watchTickName;
        // The TMDB and TVmaze clients, made afresh for each job: a schedule
        // refresh, an accepted offer, an automatic follow's look-up and the
        // live check. Called on the store's queues.
        LiveCheck::Clients clients;
        // Where the live check's report goes.
        std::filesystem::path liveReport = LiveCheck::reportPath;
        // Makes the Coming Soon model; called once, on the main loop's next
        // turn after the store is made.
        std::function<void()> comingSoon;
        // The Recently watched history, made before the store: mirroring the
        // ledger at start-up rebuilds the offers, which read its latest titles.
        WatchedTitles& history;
        // The preferences: "orlen.upnext.autoFollow", read at each use.
        Defaults& settings;
        // The streaming services' domains, for telling a playback page.
        WatchEvidence::Domains playbackDomains;
    };

    // The preference that turns automatic following off (absent or not a
    // boolean: on).
    static constexpr const char* autoFollowKey = "orlen.upnext.autoFollow";

    explicit UpNextLedgerStore(Services services);
    ~UpNextLedgerStore() override;
    UpNextLedgerStore(const UpNextLedgerStore&) = delete;
    UpNextLedgerStore& operator=(const UpNextLedgerStore&) = delete;

    Published<std::vector<FollowedShow>> shows{this};
    Published<std::vector<FollowOffer>> offers{this};
    Published<bool> refreshing{this, false};
    Published<std::optional<std::string>> problem{this};
    Published<std::optional<double>> lastRefresh{this};
    Published<QueueState> queue{this};

    bool fixtures() const { return services_.verify.fixtures; }
    // EpisodeTicks: the queue, the store's time line's wall clock, `changed`.
    const QueueState& ticks() const override { return queue.get(); }
    double now() const override { return services_.time->wall(); }
    sigc::signal<void()>& republished() override { return changed; }
    const EvidenceRecord& evidence() const { return evidence_; }
    const std::vector<PendingTick>& pendingTicks() const { return pendingTicks_; }

    // Rebuilds `shows` and `queue` from the ledger (nothing in fixtures mode
    // or before the ledger's one-time import is done).
    void applyLedgerState();
    // The application is about to quit: the pending ticks are flushed on the
    // next turn of the main loop.
    void applicationWillTerminate();

    // UpNextStore: a "watching" message becomes watch evidence: its day and
    // address under the evidence key, and the followed show it names gets
    // the address, the time and (when the title names a later episode than
    // its marks) the episode; the ledger is told of a new address or episode.
    // Nothing for a generic name, the channel's own, or one beginning
    // "watch " or "prime video watch".
    void noteWatch(const Channel& channel, const std::string& cleanTitle, const std::string& rawTitle,
                   const std::string& url) override;
    // A watch-poll tick of 0 < seconds < 60 on a page: added to the day's
    // seconds of its evidence key and to its pending tick. "watch-days.json"
    // and "pending-ticks.json" are written when the day's seconds pass a
    // whole minute; a pending tick reaching `flushAt` flushes them all.
    void noteTick(const Channel& channel, const std::string& rawTitle, const std::string& url, double seconds);
    // Pending ticks of a second or more go to the ledger in whole seconds
    // (halves away from zero); shorter ones stay. The file is written first:
    // when it cannot be, nothing goes and the list is as it was. A tick the
    // ledger refuses for now stays pending; one it can never take is dropped.
    void flushTicks();
    // Writes "pending-ticks.json"; false when it was not written (always in
    // fixtures mode).
    bool savePendingTicks();
    // Writes "watch-days.json" (failures are dropped: the record stays).
    void saveLedger();
    // The watch seconds per evidence key and day: this computer's, and once
    // the ledger's one-time import is done, the larger of those and the
    // household's total in the ledger.
    std::map<std::string, std::map<std::string, double>> watchSeconds() const;

    // The follow operations. Each answers false when the ledger refused the
    // change (its `lastLine` says why); nothing is then published or saved.
    // True also when there was nothing to record.
    //
    // Follows `series` on `channelID` (added for `how`: "search", "watched",
    // "auto"), at the end of the list; a show followed already keeps its
    // marks, first follow time and TVmaze schedule. Refreshes its schedule
    // when it has no status or no TVmaze schedule.
    bool follow(const TMDBSeries& series, const std::string& channelID, const std::string& how);
    // Also minted for a show not listed.
    bool unfollow(std::int64_t tmdbID);
    // Moves a listed show to `channelID`.
    bool setChannel(std::int64_t tmdbID, const std::string& channelID);
    // Marks everything aired so far as seen (a special without a number as
    // episode 0); nothing when the marks are there already.
    bool markCaughtUp(std::int64_t tmdbID);
    // The follow offers: rebuilt from the watch evidence of the last 30 days
    // (days of 20 minutes or more, two of them at least), then automatic
    // following is considered.
    void rebuildOffers();
    // "Not this one": the offer's key never gives an offer again, nor an
    // automatic follow.
    void dismissOffer(const FollowOffer& offer);
    // Follows the TMDB show the offer's title names on its channel (added
    // "watched"); `completion` runs later on the main loop with whether it
    // did.
    void accept(const FollowOffer& offer, std::function<void(bool)> completion);
    // Takes the first key watched 15 minutes on a day of the last 7 on a
    // playback page, not tried in the last week, and follows it (added
    // "auto") when TMDB and TVmaze agree on the show and the household has
    // not unfollowed it. One look-up at a time; the next key after it.
    void considerAutoFollow();
    bool autoFollowOn() const;
    bool autoResolving() const { return autoResolving_; }

    // The schedule refresh of every show, or of those `only` lists. Asked
    // while one runs, it runs after that one's answers are in.
    void refresh(std::optional<std::vector<std::int64_t>> only = std::nullopt);
    // Refreshes every show when one is due.
    void refreshIfStale();
    // Some show's schedule came from TVmaze.
    bool usesTVmaze() const;
    // Re-reads the film queue and episode progress from the ledger; the
    // shows are saved (and the offers rebuilt) only when a seen mark moved.
    void refreshQueue();
    // The film queue and episode edits (UpNextEdits.cpp). Each write goes to
    // the ledger and is followed by refreshQueue() whatever the ledger said.
    //
    // Queues the film of an arrival (seed "arrival"); nothing at all for an
    // arrival without a TMDB movie id.
    void addFilm(const StreamingAvailabilityArrival& arrival);
    // Queues a TMDB search result (seed "search"); whether the ledger
    // recorded it.
    bool addFilm(const Film& film);
    // The schedule refresh of the followed shows that have no episode list
    // yet; nothing when every show has one.
    void ensureEpisodeLists();
    // The one-line next-episode text of a followed show ("Caught up", "Next:
    // S1 E3, out now"...); none when it lists no numbered episode. Dates in
    // `locale`'s names (an ICU locale id).
    std::optional<std::string> nextLine(const FollowedShow& show, std::string_view locale) const;
    // Ticks every unseen regular episode before the furthest seen one.
    void markEarlierSeen(const FollowedShow& show);
    // One seen or not-seen tick of one episode.
    bool setEpisodeSeen(std::int64_t show, const EpisodeKey& episode, bool seen) override;
    // A seen tick for each regular episode of `episodes` up to `through`.
    bool markSeenThrough(std::int64_t show, const EpisodeKey& through,
                         const std::vector<EpisodeKey>& episodes) override;
    // A film's year text as a base-10 whole number with an optional sign;
    // none when missing, empty, not a whole number or out of range.
    static std::optional<std::int64_t> filmYear(const std::optional<std::string>& text);
    // The queue's next-episode wording of a show at `now`, `queue` its ticks.
    static std::optional<std::string> nextLine(const FollowedShow& show, const QueueState& queue, double now,
                                               std::string_view locale);

    // TMDB watch-provider id to channel id.
    static const std::map<std::int64_t, std::string>& providerChannels();
    // Rebuilds the release calendar's text from `shows` (CalendarFeed::ics,
    // stamped now), then swaps it into the box the route reads, under its
    // lock. Runs at the end of start-up and at the start of every save.
    void republishICS();
    // The text the route serves now (empty before the first publish).
    std::string calendarText() const;
    // The calendar's subscription address on `host` (the name the home
    // network resolves, MeshNode::homeNetworkName): none while the library
    // server has no port ("orlen.mesh.port" below 1).
    std::optional<std::string> calendarURL(std::string_view host) const;
    // The shows in Up Next order now.
    std::vector<FollowedShow> ordered() const;

    // The five fixture shows and the fixture queue with show 1's seen marks
    // taken from it.
    static std::vector<FollowedShow> fixtureShows(double now);
    static QueueState fixtureQueue(double now);

private:
    // The calendar's text as the route reads it, on the server's thread.
    struct CalendarBox {
        std::mutex lock;
        // Shared with the replies being sent: a new calendar replaces it whole.
        std::shared_ptr<const std::string> text = std::make_shared<const std::string>();
    };

    void startFixtures();
    void startNormal();
    void readFiles();
    void readPendingTicks();
    void installObservers();
    void armHourly();
    void runLiveCheck(const std::string& idList);
    void save();
    // Writes one of the store's files, unless it did not read and could not
    // be set aside, or in fixtures mode; true when written.
    bool writeOwnFile(const char* name, const std::string& bytes);
    // The day key of now: "yyyy-MM-dd" in the host zone's Gregorian days,
    // kept until that day ends (the calendar costs more than a tick's work).
    const std::string& today();
    void setAsideRefused();
    // Sets the seen marks of each show from the queue's progress.
    static void markSeen(FollowedShow& show, const QueueState& queue);
    std::filesystem::path fileOf(const char* name) const { return services_.support / name; }
    // Runs `work` on a later turn of the main loop while the store lives
    // (also from another thread).
    void later(std::function<void(UpNextLedgerStore&)> work);
    // The household's watch seconds in the ledger (none before its one-time
    // import is done).
    std::map<std::string, std::map<std::string, std::int64_t>> householdSeconds() const;
    // The first day ("yyyy-MM-dd") of the last `days` days, today included.
    std::string firstDayOf(int days) const;
    // The background queue of `slot`, made on first use.
    SerialQueue& worker(std::unique_ptr<SerialQueue>& slot, const char* name);
    // Runs the refresh of `selected` after the selection was made.
    void startRefresh(const std::vector<FollowedShow>& selected);
    // Takes a candidate's look-up back on the main loop.
    void resolved(const std::string& key, const std::string& channelID, const std::optional<TMDBSeries>& series);

    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<CalendarBox> calendar_ = std::make_shared<CalendarBox>();
    EvidenceRecord evidence_;
    std::vector<PendingTick> pendingTicks_;
    struct Today {
        double start = 0;
        double end = 0;
        std::string key;
    } today_;
    // Files that did not decode, set aside before the first save (kept in
    // place while the one-time import may still need them, and while they
    // cannot be moved).
    std::vector<std::filesystem::path> refused_;
    std::vector<NotificationCenter::Token> observers_;
    ScopedTimer firstRefresh_;
    ScopedTimer hourly_;
    std::unique_ptr<SerialQueue> liveWorker_;
    std::unique_ptr<SerialQueue> refreshWorker_;
    std::unique_ptr<SerialQueue> acceptWorker_;
    std::unique_ptr<SerialQueue> resolveWorker_;
    // Refreshes asked for while one ran: all shows, or these ids.
    bool refreshAllNext_ = false;
    std::vector<std::int64_t> refreshNext_;
    bool autoResolving_ = false;
};

}  // namespace orlen
