/*
 * Brings the store up, mirrors the watch ledger into the published shows and queue, and keeps the
 * saved list and the served calendar in step with them. Start-up takes either the fixture path,
 * which only fills the published values, or the normal one: files, import, pending ticks, mirror,
 * observers, timers. Ledger changes come back through applyLedgerState, which merges ledger fields
 * with the schedule data held on this computer. Callbacks that may run late hold a weak reference
 * to a shared flag and do nothing once the store is gone. The calendar box is the one piece of
 * state shared with the server's thread, and its lock guards it.
 */
#include "UpNext/UpNextLedgerStore.hpp"

#include <algorithm>
#include <map>

#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/ThreadPriority.hpp"
#include "Platform/Defaults.hpp"
#include "Support/SupportSettings.hpp"
#include "UpNext/CalendarFeed.hpp"
#include "UpNext/ShowsFile.hpp"
#include "UpNext/UpNextFixtures.hpp"
#include "UpNext/UpNextOrder.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* youtubeHome = "https://www.youtube.com/";

// Reads `path` as `decode` reads it; a file that exists but does not read or
// decode is added to `refused`.
template <class Decode>
auto readFile(const fs::path& path, Decode decode, std::vector<fs::path>& refused) -> decltype(decode("")) {
    // A missing file is normal, as on a first run, and is not added to `refused`; only one that
    // exists and cannot be read or decoded is.
    bool missing = false;
    auto bytes = AtomicFile::read(path, &missing);
    if (!bytes) {
        if (!missing) refused.push_back(path);
        return std::nullopt;
    }
    auto decoded = decode(*bytes);
    if (!decoded) refused.push_back(path);
    return decoded;
}

}  // namespace

UpNextLedgerStore::UpNextLedgerStore(Services services) : services_(std::move(services)) {
    // The route reads the box alone, under its lock, on the server's thread.
    services_.routes.add(calendarPath, [box = calendar_] {
        // Only the pointer is copied under the lock. The reply then owns its text, so a calendar
        // swapped in meanwhile cannot change it. The lambda shares ownership of the box and never
        // touches the store itself.
        std::shared_ptr<const std::string> text;
        {
            std::lock_guard hold(box->lock);
            text = box->text;
        }
        return MeshRoutes::Reply{{}, calendarType, std::move(text)};
    });
    if (services_.comingSoon)
        later([](UpNextLedgerStore& store) { store.services_.comingSoon(); });
    if (fixtures())
        startFixtures();
    else
        startNormal();
    if (services_.verify.live) runLiveCheck(*services_.verify.live);
    // Neither start path is certain to have called save(), which also publishes: fixtures never
    // do, and a deferred import leaves the shows just as read. Publishing here covers both.
    republishICS();
}

UpNextLedgerStore::~UpNextLedgerStore() {
    *alive_ = false;
    // The flag is already false, so a callback arriving while the members are torn down returns at
    // once.
    observers_.clear();
    // Waits for jobs still running; they touch nothing of the store, and
    // their answers find it gone.
    liveWorker_.reset();
    refreshWorker_.reset();
    acceptWorker_.reset();
    resolveWorker_.reset();
}

std::vector<FollowedShow> UpNextLedgerStore::fixtureShows(double now) { return UpNextFixtures::shows(now); }

QueueState UpNextLedgerStore::fixtureQueue(double now) { return UpNextFixtures::queue(now); }

void UpNextLedgerStore::markSeen(FollowedShow& show, const QueueState& queue) {
    // Both marks are set or cleared together. A show with nothing seen in the queue loses its old
    // marks, so the ledger's progress wins over the saved ones.
    auto furthest = queue.progressFor(show.tmdbID).furthestSeen(show.episodeKeys());
    show.lastSeenSeason = furthest ? std::optional(furthest->season) : std::nullopt;
    show.lastSeenEpisode = furthest ? std::optional(furthest->number) : std::nullopt;
}

void UpNextLedgerStore::startFixtures() {
    const double now = services_.time->wall();
    auto list = fixtureShows(now);
    // Without a channel lookup, or when it does not know the channel, the offer falls back to the
    // fixed home page.
    auto home = services_.channelOf ? services_.channelOf("youtube") : std::nullopt;
    offers = std::vector{UpNextFixtures::offer(home ? home->startURL : youtubeHome)};
    auto fixtureQueueState = fixtureQueue(now);
    // Replaces the S2 E4 marks the fixture gave show 1 with the queue's own progress. This must
    // come before the list and the queue state are moved away below.
    if (auto first = std::find_if(list.begin(), list.end(), [](const FollowedShow& s) { return s.tmdbID == 1; });
        first != list.end())
        markSeen(*first, fixtureQueueState);
    shows = std::move(list);
    queue = std::move(fixtureQueueState);
}

void UpNextLedgerStore::readFiles() {
    if (auto list = readFile(fileOf(ShowsFile::fileName), ShowsFile::decode, refused_)) shows = std::move(*list);
    if (auto record = readFile(fileOf(EvidenceRecord::fileName), EvidenceRecord::decode, refused_))
        evidence_ = std::move(*record);
}

void UpNextLedgerStore::readPendingTicks() {
    auto ticks = readFile(fileOf(PendingTick::fileName), PendingTick::decode, refused_);
    // No file, an unreadable file and an empty list all end here, so the ledger is not bothered
    // without a tick to send.
    if (!ticks || ticks->empty()) return;
    pendingTicks_ = std::move(*ticks);
    flushTicks();
}

void UpNextLedgerStore::startNormal() {
    readFiles();
    // The files are read before the import, so the shows and evidence are in memory even when the
    // import is not ready.
    auto imported =
        services_.ledger.migrateIfNeeded(fileOf(ShowsFile::fileName), fileOf(EvidenceRecord::fileName));
    if (imported.ready()) {
        // The import is done with the older files: what did not decode goes
        // out of the way now, before anything is written over it. While the
        // import is deferred it stays for the next run, and goes before the
        // first save instead.
        setAsideRefused();
        // Runs before the mirror, so watch time flushed here is already in the ledger when its
        // state is read. Reading may add the tick file to `refused_`, which is why the set-aside
        // runs a second time.
        readPendingTicks();
        setAsideRefused();
        applyLedgerState();
    }
    installObservers();
    services_.ledger.startSyncing();
    // The offers from the evidence read at start-up, on the loop's next turn.
    later([](UpNextLedgerStore& store) { store.rebuildOffers(); });
    // Assigning the timer to a member keeps it armed; the callback checks the flag before it uses
    // `this`.
    firstRefresh_ = services_.time->after(firstRefreshDelay, [alive = std::weak_ptr<bool>(alive_), this] {
        if (auto live = alive.lock(); !live || !*live) return;
        refreshIfStale();
        considerAutoFollow();
    });
    armHourly();
}

void UpNextLedgerStore::installObservers() {
    auto& center = services_.center;
    observers_.push_back(center.observe(
        MacLedger::ledgerChanged,
        [this, alive = std::weak_ptr<bool>(alive_)](const Notification&) {
            if (auto live = alive.lock(); !live || !*live) return;
            // Posted instead of called directly, so the mirror runs on a later turn and not inside
            // the notification.
            later([](UpNextLedgerStore& store) { store.applyLedgerState(); });
        },
        NotificationCenter::Delivery::MainLoop));
    // An empty name means there is no watch poll to listen to; the ledger observer above stays
    // installed.
    if (services_.watchTickName.empty()) return;
    observers_.push_back(center.observe(
        services_.watchTickName,
        [this, alive = std::weak_ptr<bool>(alive_)](const Notification& note) {
            if (auto live = alive.lock(); !live || !*live) return;
            if (auto tick = WatchTick::read(note.userInfo, services_.channelOf))
                noteTick(tick->channel, tick->title, tick->url, tick->seconds);
        },
        NotificationCenter::Delivery::MainLoop));
}

void UpNextLedgerStore::armHourly() {
    hourly_ = services_.time->after(refreshInterval, [alive = std::weak_ptr<bool>(alive_), this] {
        if (auto live = alive.lock(); !live || !*live) return;
        // Each firing arms the next, before the refresh is posted. refreshIfStale then decides
        // whether anything is due.
        armHourly();
        later([](UpNextLedgerStore& store) { store.refreshIfStale(); });
    });
}

void UpNextLedgerStore::later(std::function<void(UpNextLedgerStore&)> work) {
    // The flag is checked when the work runs, not when it is posted: the store may be destroyed in
    // between, and the work is then dropped.
    MainQueue::post([alive = std::weak_ptr<bool>(alive_), this, work = std::move(work)] {
        if (auto live = alive.lock(); !live || !*live) return;
        work(*this);
    });
}

void UpNextLedgerStore::applicationWillTerminate() {
    if (fixtures()) return;
    later([](UpNextLedgerStore& store) { store.flushTicks(); });
}

void UpNextLedgerStore::applyLedgerState() {
    if (fixtures() || !services_.ledger.meta().migrated) return;
    const Ledger& ledger = services_.ledger.ledger();
    LedgerState state = ledger.materialize();
    // The queue is published first because markSeen reads it back for each show below.
    queue = ledger.queue();

    const std::vector<FollowedShow>& published = shows.get();
    // Maps a show's id to its place in the published list. It serves twice: to find the entry to
    // carry over and to keep the row order.
    std::map<std::int64_t, std::size_t> position;
    for (std::size_t i = 0; i < published.size(); ++i) position.emplace(published[i].tmdbID, i);

    std::vector<FollowedShow> next;
    std::vector<std::int64_t> arrived;
    for (const auto& [id, show] : state.shows) {
        // An unfollowed show stays in the ledger's state but is left out here, which is how it
        // disappears from the list.
        if (!show.followed) continue;
        std::optional<double> watched;
        if (show.lastWatchedAt) watched = static_cast<double>(*show.lastWatchedAt);
        FollowedShow s;
        if (auto at = position.find(id); at != position.end()) {
            // Starting from the published entry keeps what the ledger does not hold, such as
            // airings and the episode list. The assignments after this branch then overwrite the
            // fields the ledger decides.
            s = published[at->second];
        } else {
            s.tmdbID = id;
            // A newcomer gets its last watch time as its follow time, or the present when it was
            // never watched. This also places it among the other newcomers in the sort.
            s.addedAt = watched.value_or(services_.time->wall());
            arrived.push_back(id);
        }
        s.name = show.name.value_or("Show " + std::to_string(id));
        s.channelID = show.channelID.value_or("");
        s.posterPath = show.posterPath;
        s.addedHow = show.addedHow.value_or("synced");
        s.lastURL = show.lastURL;
        s.lastWatchedAt = watched;
        markSeen(s, queue.get());
        next.push_back(std::move(s));
    }
    const std::size_t newcomer = published.size();
    auto rank = [&](const FollowedShow& s) {
        auto at = position.find(s.tmdbID);
        return at == position.end() ? newcomer : at->second;
    };
    // Known shows keep their places and newcomers follow, oldest follow time first. With 7, 3
    // published and 3, 5, 7 in the ledger, the ranks are 7 = 0, 3 = 1, 5 = 2, giving 7, 3, 5.
    // Follow times are compared only between newcomers.
    std::stable_sort(next.begin(), next.end(), [&](const FollowedShow& a, const FollowedShow& b) {
        auto ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        return ra == newcomer && a.addedAt < b.addedAt;
    });
    // An unchanged list causes no save and no offer rebuild. `published` refers to the value being
    // replaced, so it is not used after the assignment.
    if (next != published) {
        shows = std::move(next);
        save();
        rebuildOffers();
    }
    // Newcomers carry no schedule yet. The refresh comes after the new list is published, so their
    // ids are already in it.
    if (!arrived.empty()) refresh(arrived);
}

void UpNextLedgerStore::setAsideRefused() {
    std::vector<fs::path> kept;
    for (const auto& path : refused_) {
        if (auto aside = AtomicFile::setAside(path)) {
            Log::line("Up Next: " + path.filename().string() + " did not read; set aside as " +
                      aside->filename().string());
        } else {
            Log::line("Up Next: " + path.filename().string() + " did not read and could not be set aside");
            // The path stays listed, so the next call tries again and writeOwnFile keeps refusing
            // to write over it.
            kept.push_back(path);
        }
    }
    refused_ = std::move(kept);
}

void UpNextLedgerStore::save() {
    // Comes before the fixtures check and the encoding, so the calendar follows the shows even
    // when no file is written.
    republishICS();
    if (fixtures()) return;
    std::string bytes;
    try {
        bytes = ShowsFile::encode(shows.get());
    } catch (const std::exception&) {
        // A list that cannot be encoded leaves the file on disk as it was.
        return;
    }
    writeOwnFile(ShowsFile::fileName, bytes);
}

void UpNextLedgerStore::runLiveCheck(const std::string& idList) {
    auto ids = LiveCheck::parseIDs(idList);
    liveWorker_ = std::make_unique<SerialQueue>("up next live check");
    // The job owns copies of its ids, clients and path, so it needs nothing from the store while
    // it runs.
    liveWorker_->post([ids = std::move(ids), clients = services_.clients, path = services_.liveReport] {
        ThreadPriority::background();
        if (!LiveCheck::write(path, LiveCheck::report(ids, clients)))
            Log::line("Up Next: the live check's report could not be written");
    });
}

SerialQueue& UpNextLedgerStore::worker(std::unique_ptr<SerialQueue>& slot, const char* name) {
    if (!slot) slot = std::make_unique<SerialQueue>(name);
    return *slot;
}

void UpNextLedgerStore::republishICS() {
    // The slow part, building the text, happens before the lock is taken, so the route waits only
    // for the pointer swap.
    std::string text = CalendarFeed::ics(shows.get(), services_.time->wall(), services_.channelOf,
                                         TVmaze::Credits::configured(services_.settings));
    auto held = std::make_shared<const std::string>(std::move(text));
    std::lock_guard hold(calendar_->lock);
    // After the swap `held` carries the old text. The lock, declared last, is released first, so
    // dropping that text happens outside it.
    calendar_->text.swap(held);
}

std::string UpNextLedgerStore::calendarText() const {
    std::lock_guard hold(calendar_->lock);
    return *calendar_->text;
}

std::optional<std::string> UpNextLedgerStore::calendarURL(std::string_view host) const {
    return CalendarFeed::calendarURL(SupportSettings::meshPort.read(services_.settings), host);
}

std::vector<FollowedShow> UpNextLedgerStore::ordered() const {
    return UpNextOrder::ordered(shows.get(), services_.time->wall());
}

}  // namespace orlen
