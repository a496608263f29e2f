/*
 * Keeps the chosen folders, the listing index and the back end that streams the files in step with
 * whoever is signed in. A listing pass fills the index, publishEntries() copies its rows out under
 * the current viewer's ticket, and entries() and library() show them only while that ticket still
 * holds. Changes of folders or of the sign-in both publish first and then restart serving, because
 * the link proxy takes its allowed ids from the published rows. A pass asked for while one runs is
 * remembered and started when that one ends. Callbacks hold a weak reference to alive_ and do
 * nothing once the source is gone.
 */
#include "Dropbox/DropboxSource.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "Dropbox/DropboxLinkProxy.hpp"
#include "Dropbox/RcloneCommand.hpp"
#include "MediaLibrary/MediaKind.hpp"
#include "MediaServe/LANStreamGate.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Dropbox/DropboxSettings.hpp"

namespace orlen {

namespace {

std::set<std::string> asSet(const std::vector<std::string>& folders) { return {folders.begin(), folders.end()}; }

}  // namespace

const std::vector<std::string>& DropboxSource::sampleFolders() {
    static const std::vector<std::string> list{"Sample folder 1", "Sample folder 2"};
    return list;
}

const std::vector<std::string>& DropboxSource::choiceSources() {
    static const std::vector<std::string> list{"", "1_non-synced folders", "1_non-synced folders/Videos"};
    return list;
}

// The initialisers run in the order the header declares the members, and the preference callbacks
// read services_ and writes_, so both must stay declared ahead of prefs_. The serving secret is
// made anew for each source and is not stored here.
DropboxSource::DropboxSource(DropboxSourceServices services)
    : services_(std::move(services)),
      verifyFolder_(services_.run.verifyFolder),
      renderSampling_(services_.run.renderSampling),
      writes_(services_.run.writesPreferences),
      serveSecret_(LANStreamGate::newKey()),
      prefs_([this](const std::string& key) { return services_.defaults.value(key); },
             [this](const json::Value& value, const std::string& key) {
                 // Without leave to write, a change is dropped silently, so a test or sampling run
                 // keeps its edits in memory only.
                 if (writes_) services_.defaults.set(key, value);
             }) {
    // Both defaults are filled in before startUp(), which already calls them without checking
    // whether they are set.
    if (!services_.log) services_.log = [](std::string_view text) { Log::tagged("ORLEN_DROPBOX ", text); };
    if (!services_.rclone) services_.rclone = [] { return RcloneCommand::find(); };
    startUp();
}

DropboxSource::~DropboxSource() {
    *alive_ = false;
    // Nothing of this source runs on past it, or while the process takes
    // curl and OpenSSL down.
    threads_.stop();
    // Timers go before the back ends, so no delayed scan or refresh is left to start work on a
    // source being taken down.
    refreshTimer_.cancel();
    for (auto& timer : startTimers_) timer.cancel();
    if (serve_) serve_->terminate();
    if (proxy_) proxy_->stop();
}

// Sets up in a fixed order: index, folders, first publication, observers, then serving and the
// delayed work. Serving comes after the publication because the proxy's allowed ids are read from
// it.
void DropboxSource::startUp() {
    // The index: in memory only for verification and render sampling.
    index_ = std::make_shared<DropboxIndex>(DropboxIndex::inDirectory(
        verifyFolder_ || renderSampling_ ? std::nullopt : std::optional<std::filesystem::path>(services_.support)));
    if (renderSampling_) {
        folders_.set(sampleFolders());
    } else if (verifyFolder_) {
        folders_.set({*verifyFolder_});
    } else {
        // New accounts start with no folders: Settings offers the account's
        // own in `choices`. The legacy shared list is only carried over.
        std::weak_ptr<bool> alive = alive_;
        // The selection reports its changes through this callback; the weak reference keeps a late
        // report from touching a destroyed source.
        selection_ = std::make_shared<DropboxFolderSelection>(prefs_.lists(), prefs_.legacy(), FolderList{}, viewer(),
                                                              [this, alive] {
                                                                  if (alive.lock()) selectionChanged();
                                                              });
        // Set directly and not through setFolders(), so that start-up does not run
        // foldersChanged() with its notification and its posted restart.
        folders_.set(selection_->folders());
        if (selection_->owner()) prefs_.save(selection_->lists());
    }
    if (writes_) DropboxSettings::rootsV2.write(services_.defaults, true);
    if (!verifyFolder_) {
        // The index is handed to the current viewer before pruning and publishing, as both work on
        // that viewer's rows. It is saved here only when pruning removed something.
        index_->adopt(viewer());
        if (index_->prune(asSet(folders()))) saveIndex();
        if (writes_) {
            for (const auto& [key, value] : services_.defaults.dictionaryRepresentation())
                if (DropboxSettings::cursor.holds(key) || DropboxSettings::cursorAt.holds(key))
                    services_.defaults.remove(key);
        }
        // Published without a notification: this still runs inside the constructor.
        publishEntries(false);
    }
    std::weak_ptr<bool> alive = alive_;
    if (!services_.willTerminate.empty())
        terminateObserver_ = services_.notifications.observe(
            services_.willTerminate,
            [this, alive](const Notification&) {
                // The rclone child is a process of its own, so it is asked to end here as well as
                // in the destructor.
                if (alive.lock() && serve_) serve_->terminate();
            },
            NotificationCenter::Delivery::MainLoop);
    authObserver_ = services_.notifications.observe(
        "orlen.dropbox.auth.changed",
        [this, alive](const Notification&) {
            if (alive.lock()) signInChanged();
        },
        NotificationCenter::Delivery::MainLoop);
    // Runs a member function once after a delay. The timer is kept in startTimers_ so that the
    // destructor can cancel it.
    auto later = [this, alive](double seconds, void (DropboxSource::*work)()) {
        startTimers_.push_back(services_.timeline->after(seconds, [this, alive, work] {
            if (alive.lock()) (this->*work)();
        }));
    };
    if (!verifyFolder_) {
        scheduleRefresh();
        // Without folders there is nothing to serve or list yet. The refresh timer is already set,
        // and foldersChanged() restarts serving once folders are chosen.
        if (folders().empty()) return;
        restartServe();
        auto who = viewer();
        // A first pass is due when a folder has no listing for this viewer, or when the last clean
        // pass is older than staleSeconds (72000 s, 20 hours). A missing date counts as 0 and so
        // as stale. Matching runs in either case, at 4 s on the stored rows, before the pass at 6
        // s.
        bool stale = false;
        for (const auto& folder : folders())
            if (!index_->has(folder, who)) stale = true;
        if (!stale) stale = lastScanDate().value_or(0) < services_.timeline->wall() - staleSeconds;
        if (stale) later(passDelay, &DropboxSource::scan);
        later(enrichDelay, &DropboxSource::enrichVideos);
    } else {
        restartServe();
        later(verifyPassDelay, &DropboxSource::scan);
    }
}

// A one-shot timer that sets itself again before it scans, so the next refresh does not depend on
// how this one goes. The timer scans only while signed in; an rclone listing is not refreshed by
// it.
void DropboxSource::scheduleRefresh() {
    std::weak_ptr<bool> alive = alive_;
    refreshTimer_ = services_.timeline->after(refreshSeconds, [this, alive] {
        if (!alive.lock()) return;
        scheduleRefresh();
        if (services_.signIn.isSignedIn()) scan();
    });
}

// Whose listing is shown: the signed-in account comes first, then the fixed rclone owner when
// rclone is installed. None means there is nobody to list for, and entries() is then empty.
std::optional<std::string> DropboxSource::viewer() const {
    if (services_.signIn.isSignedIn()) return credentials()->owner();
    if (services_.rclone()) return std::string(DropboxOwner::rclone);
    return std::nullopt;
}

// The generation ties a listing to one state of the credentials and not just to the owner's name,
// so rows published earlier can be told from current ones.
std::optional<DropboxTicket> DropboxSource::viewerTicket() const {
    auto who = viewer();
    if (!who) return std::nullopt;
    return DropboxTicket{*who, credentials()->generation()};
}

void DropboxSource::setFolders(std::vector<std::string> folders) {
    folders_.set(std::move(folders));
    foldersChanged();
}

void DropboxSource::foldersChanged() {
    // A change that came from the selection is not sent back to it as an edit; applyingSelection_
    // marks that case.
    if (!applyingSelection_ && selection_ && selection_->folders() != folders()) selection_->edit(folders());
    const auto& owner = index_->owner();
    // Prunes only when the index has no owner or belongs to the account whose selection is in
    // force. Otherwise one account's folder list would throw away listings kept for another.
    if (!owner || (selection_ && selection_->owner() && *selection_->owner() == *owner)) {
        if (index_->prune(asSet(folders())) && !verifyFolder_) saveIndex();
    }
    publishEntries(true);
    std::weak_ptr<bool> alive = alive_;
    // Serving restarts in a later turn of the main loop, after the caller of setFolders() has
    // finished.
    MainQueue::post([this, alive] {
        if (alive.lock()) restartServe();
    });
}

// Saves first, then brings the published folders in line. When the change began in setFolders()
// the two lists already agree, so it stops after saving and the two observers do not call each
// other endlessly.
void DropboxSource::selectionChanged() {
    if (!selection_) return;
    prefs_.save(*selection_);
    if (folders() != selection_->folders()) {
        // The flag works because setFolders() runs foldersChanged() before it returns.
        applyingSelection_ = true;
        setFolders(selection_->folders());
        applyingSelection_ = false;
    }
}

// The choices are emptied so that loadChoices() lists the new account's folders. Index and
// selection then move to the new viewer before the rows are published, and publishing comes before
// restartServe(), which would otherwise find the old ticket and allow no ids.
void DropboxSource::signInChanged() {
    choices = std::vector<std::string>{};
    index_->adopt(viewer());
    if (selection_) selection_->load(viewer());
    publishEntries(true);
    restartServe();
    // A running pass is not interrupted; passEnded() sees the flag and starts the next one.
    if (scanning.get())
        rescanPending_ = true;
    else
        scan();
}

// A failed save is only logged. The rows in memory stay in use.
void DropboxSource::saveIndex() {
    if (!index_->save()) logLine("index not saved: " + index_->lastSaveError().value_or("?"));
}

// Takes a fresh snapshot of the index for the current viewer and stores the ticket with it. With
// no viewer the snapshot has no ticket, and entries() returns nothing.
void DropboxSource::publishEntries(bool notify) {
    auto ticket = viewerTicket();
    auto owner = ticket ? std::optional<std::string>(ticket->owner) : std::nullopt;
    std::vector<MeshEntry> rows;
    // The fields left empty are those decorated() fills when library() hands the entries out.
    for (auto& row : index_->rows(owner, folders()))
        rows.push_back(MeshEntry{row.id, row.title, row.kind, row.size, {}, {}, {}, {}, {}});
    shown_ = Shown{std::move(rows), ticket};
    // A running proxy gets the new ids at once, so a pass that finds files needs no restart of
    // serving.
    if (proxy_) {
        std::unordered_set<std::string> ids;
        for (const auto& entry : entries()) ids.insert(entry.id);
        proxy_->setAllowed(std::move(ids));
    }
    counts = index_->counts(owner);
    noteChange();
    if (notify) services_.notifications.post(changedNotification);
}

// The ticket is compared at each read, so rows of a former sign-in vanish as soon as the
// credentials change, even before signInChanged() has run. The first test keeps a listing without
// a ticket from matching an absent viewer.
std::vector<MeshEntry> DropboxSource::entries() const {
    if (shown_.who && shown_.who == viewerTicket()) return shown_.rows;
    return {};
}

bool DropboxSource::serving() const {
    if (services_.signIn.isSignedIn()) return proxy_ && proxy_->port() != 0;
    return serve_ && serve_->running();
}

int DropboxSource::servePid() const { return serve_ ? serve_->pid() : 0; }

std::optional<PeerLibrary> DropboxSource::library() const {
    auto listed = entries();
    if (listed.empty() || !serving()) return std::nullopt;
    PeerLibrary library{"Dropbox", base(), {}};
    for (auto& entry : listed) library.entries.push_back(decorated(std::move(entry)));
    return library;
}

std::optional<double> DropboxSource::lastScanDate() const {
    return DropboxSettings::lastScan.stored(services_.defaults);
}

// The published date changes even where preferences may not be written; only the stored one is
// held back. None removes the stored value.
void DropboxSource::setLastScanDate(std::optional<double> date) {
    if (writes_) {
        if (date)
            DropboxSettings::lastScan.write(services_.defaults, *date);
        else
            DropboxSettings::lastScan.remove(services_.defaults);
    }
    lastScan = date;
}

void DropboxSource::logLine(const std::string& text) const { services_.log(text); }

// Listing passes.

void DropboxSource::scan() {
    if (renderSampling_) return;
    // A sign-in stored meanwhile may turn up here, which is why the state is asked again right
    // after and before falling back to rclone.
    if (!services_.signIn.isSignedIn()) services_.signIn.recheckSignIn();
    if (services_.signIn.isSignedIn()) {
        scanNative();
        return;
    }
    if (auto rclone = services_.rclone()) {
        scanRclone(*rclone);
        return;
    }
    problem = std::optional<std::string>(noBackEnd);
}

// Decides whether a pass may start and over which folders. The folder checks come before
// life_.begin(), so a pass with nothing to list never leaves the lifecycle begun without an end.
std::optional<std::vector<std::string>> DropboxSource::admitPass() {
    std::vector<std::string> passFolders;
    if (selection_) {
        auto start = selection_->passStart(viewer());
        if (!start) return std::nullopt;
        passFolders = *start;
    } else {
        if (folders().empty()) return std::nullopt;
        passFolders = folders();
    }
    // A pass is already running: any number of requests fold into this one flag, and so into one
    // further pass.
    if (!life_.begin()) {
        rescanPending_ = true;
        return std::nullopt;
    }
    scanning = true;
    problem = std::nullopt;
    return passFolders;
}

// Bundles all the scanner needs and returns at once; results come back through the callbacks.
// Credentials and session are taken at the start, while `current` reports the ticket of the
// moment, so a change of sign-in during the pass can be noticed.
void DropboxSource::scanNative() {
    auto admitted = admitPass();
    if (!admitted) return;
    auto passFolders = std::move(*admitted);
    double started = services_.timeline->wall();
    bool verification = verifyFolder_.has_value();
    std::weak_ptr<bool> alive = alive_;
    DropboxScanner::Pass pass;
    pass.folders = passFolders;
    pass.credentials = credentials();
    pass.session = services_.signIn.apiSession();
    pass.index = index_;
    pass.main = [](std::function<void()> job) { MainQueue::post(std::move(job)); };
    pass.current = [this, alive]() -> std::optional<DropboxTicket> {
        if (!alive.lock()) return std::nullopt;
        return viewerTicket();
    };
    // Holds the timeline itself and not this source, so it can be called wherever the scanner
    // runs.
    pass.now = [timeline = services_.timeline] { return timeline->wall(); };
    // A path of no known media kind yields none.
    pass.classify = [](std::string_view path) -> std::optional<std::string> {
        auto kind = MediaKinds::classify(path);
        if (!kind) return std::nullopt;
        return std::string(MediaKinds::rawValue(*kind));
    };
    pass.progress = [this, alive](const std::optional<std::string>& folder) {
        if (alive.lock()) scanningFolder = folder;
    };
    // Shows what has been found while the pass is still going. A verification run publishes too
    // but leaves the index unsaved.
    pass.changed = [this, alive, verification] {
        if (!alive.lock()) return;
        if (!verification) saveIndex();
        publishEntries(true);
    };
    if (!verification) pass.selection = selection_;
    std::size_t roots = passFolders.size();
    pass.done = [this, alive, started, roots, verification](const DropboxScanner::Outcome& outcome) {
        if (alive.lock()) passEnded(outcome, started, roots, verification);
    };
    DropboxScanner::run(std::move(pass));
}

// Ends a pass on the main loop: state first, then the report and the problem text, then the
// lifecycle, and a follow-up pass last, since admitPass() would refuse it before life_.finish().
void DropboxSource::passEnded(const DropboxScanner::Outcome& outcome, double started, std::size_t roots,
                              bool verification) {
    scanningFolder = std::nullopt;
    scanning = false;
    double now = services_.timeline->wall();
    double elapsed = now - started;
    lastScanSeconds = elapsed;
    char line[256];
    std::snprintf(line, sizeof line, "scan: %.1f s, %d roots, %d from cursors, %d failed, %d dropped%s", elapsed,
                  static_cast<int>(roots), outcome.fromCursors, static_cast<int>(outcome.failed.size()),
                  static_cast<int>(outcome.dropped.size()), outcome.stale ? ", sign-in changed" : "");
    logLine(line);
    if (verification) writeVerify();
    std::optional<std::string> sentence;
    if (!outcome.failed.empty()) {
        std::string joined;
        // Failures are joined with "; ": two of them, A and B, read "Could not list: A; B. The
        // previous listing is kept."
        for (const auto& failure : outcome.failed) joined += (joined.empty() ? "" : "; ") + failure;
        sentence = "Could not list: " + joined + ". The previous listing is kept.";
    }
    // A clean pass clears the earlier problem, as the sentence is then none.
    problem = sentence;
    auto at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(now)));
    if (life_.finish(sentence, at)) rescanPending_ = true;
    // A pass with failures leaves the old date, so the staleness test at the next start still
    // counts from the last clean one.
    if (!verification && !sentence) setLastScanDate(now);
    enrichVideos();
    // The sign-in changed during the pass, so its result may not cover the present viewer and
    // another pass is wanted.
    if (outcome.stale) rescanPending_ = true;
    if (rescanPending_) {
        // Cleared before scan(), because admitPass() may set it again for a request that must not
        // be lost.
        rescanPending_ = false;
        scan();
    }
}

void DropboxSource::loadChoices() {
    if (renderSampling_) return;
    if (services_.signIn.isSignedIn())
        loadChoicesNative();
    else if (auto rclone = services_.rclone())
        loadChoicesRclone(*rclone);
}

void DropboxSource::loadChoicesNative() {
    // Choices already found are kept until signInChanged() empties them. A listing that found
    // nothing is tried again at the next call.
    if (!choices->empty()) return;
    auto api = credentials()->api(std::nullopt, services_.signIn.apiSession());
    // Ties the requests to the thread owner's stop flag, so that the destructor's threads_.stop()
    // can end them before joining the thread.
    api.setStop(threads_.flag());
    std::weak_ptr<bool> alive = alive_;
    threads_.start([this, alive, api = std::move(api)] {
        std::vector<std::string> found;
        for (const auto& source : choiceSources()) {
            try {
                auto page = api.listFolder(source.empty() ? "" : "/" + source, false);
                for (const auto& entry : page.entries) {
                    if (entry.tag != DropboxAPI::Entry::Tag::folder) continue;
                    std::string_view path = entry.pathDisplay;
                    // The leading slash is dropped so that a choice has the same form as the
                    // entries of choiceSources(): "/Films/New" becomes "Films/New".
                    if (path.starts_with('/')) path.remove_prefix(1);
                    found.emplace_back(path);
                }
            } catch (const std::exception&) {
                // A source that cannot be listed offers nothing.
            }
        }
        // Sorted as one list, since the results of several sources were appended one after the
        // other.
        std::sort(found.begin(), found.end());
        // Published values belong to the main loop, so the worker hands its result over, and the
        // check for a living source is made there.
        MainQueue::post([this, alive, found = std::move(found)]() mutable {
            if (alive.lock()) choices = std::move(found);
        });
    });
}

}  // namespace orlen
