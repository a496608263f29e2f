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
// fixtures, the live check, the watch evidence (UpNextEvidence.cpp) and the
// follow operations (UpNextFollows.cpp). Declared here and built with the
// features that own them: the follow offers and automatic following
// (rebuildOffers, considerAutoFollow), the schedule refresh (refresh,
// refreshIfStale) and the release calendar's text (republishICS). Until then
// each says once in the log that it is not part of this build and changes
// nothing.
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
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "MediaLedger/QueueState.hpp"
#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Published.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/EvidenceFiles.hpp"
#include "UpNext/FollowOffer.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/LiveCheck.hpp"
#include "UpNext/UpNextStore.hpp"
#include "UpNext/UpNextVerify.hpp"
#include "UpNext/WatchTick.hpp"
#include "UpNext/WatchedTitles.hpp"

namespace orlen {

class UpNextLedgerStore final : public UpNextStore, public Observable {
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
        // What the live check calls, and where its report goes.
        LiveCheck::Clients live;
        std::filesystem::path liveReport = LiveCheck::reportPath;
        // Makes the Coming Soon model; called once, on the main loop's next
        // turn after the store is made.
        std::function<void()> comingSoon;
        // The Recently watched history. The root makes it after the store
        // (it notes watches in the store): the store reads it only after its
        // constructor has returned.
        WatchedTitles& history;
    };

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
    // The follow offers and automatic following.
    void rebuildOffers();
    void considerAutoFollow();
    // The schedule refresh: of the shows `only` names, or of the stale ones.
    void refresh(const std::vector<std::int64_t>& only);
    void refreshIfStale();
    // Rebuilds the release calendar's text in the box the route reads.
    void republishICS();

    // The five fixture shows and the fixture queue with show 1's seen marks
    // taken from it.
    static std::vector<FollowedShow> fixtureShows(double now);
    static QueueState fixtureQueue(double now);

private:
    // The calendar's text as the route reads it, on the server's thread.
    struct CalendarBox {
        std::mutex lock;
        std::string text;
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
    // Says once in the log that `what` is not part of this build yet.
    void notYet(const std::string& what);
    // Runs `work` on a later turn of the main loop while the store lives.
    void later(std::function<void(UpNextLedgerStore&)> work);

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
    std::set<std::string> told_;
    std::unique_ptr<SerialQueue> liveWorker_;
};

}  // namespace orlen
