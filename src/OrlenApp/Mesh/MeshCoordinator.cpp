/*
 * Keeps this computer's library served and composes it with the libraries found around it. A start
 * scans and opens a server on the serial worker, and its outcome returns to the main loop, which
 * installs the server, fetches its library and begins enrichment. Sweeps discover peers, fetch
 * them on threads and apply the result on the main loop. Members change on the main loop;
 * background work gets copies and posts back through a check of `alive_`. Start and sweep numbers
 * decide which late results still count, and the locked hand-over covers servers travelling
 * between threads.
 */
#include "Mesh/MeshCoordinator.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <unordered_set>

#include "MediaLibrary/Scanner.hpp"
#include "MediaShell/MeshComposition.hpp"
#include "Mesh/OrlenLocalNetwork.hpp"
#include "MediaServe/MeshClient.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/SerialQueue.hpp"
#include "Support/SupportSettings.hpp"

namespace orlen {

namespace {

// "/media/films/" ends in an empty file name, so one step up gives "films". For "/" there is no
// name to find and the path itself comes back.
std::string lastComponent(const std::string& path) {
    std::filesystem::path p(path);
    while (!p.empty() && p.filename().empty() && p != p.root_path()) p = p.parent_path();
    std::string name = p.filename().string();
    return name.empty() ? path : name;
}

}  // namespace

// The visitor needs an overload for every alternative, so a new status does not compile until it
// has words here. Enriching 5 of 40 reads "enriching 5 40".
std::string MeshCoordinator::Status::text() const {
    struct {
        std::string operator()(const Idle&) const { return "idle"; }
        std::string operator()(const Indexing& s) const { return "indexing " + s.folder; }
        std::string operator()(const Enriching& s) const {
            return "enriching " + std::to_string(s.done) + " " + std::to_string(s.total);
        }
        std::string operator()(const Serving& s) const {
            return "serving " + std::to_string(s.port) + " " + std::to_string(s.items);
        }
        std::string operator()(const Failed& s) const { return "failed " + s.message; }
    } words;
    return std::visit(words, value);
}

// The list holds servers weakly: if the post carrying one is dropped because the coordinator is
// gone, this entry does not keep the server alive.
void MeshCoordinator::HandOver::offer(const InFlight& serving) {
    std::lock_guard hold(lock_);
    waiting_.push_back(serving);
}

// Stops the nodes but leaves their Serving objects in place, so the main loop can still take or
// discard them. The lock keeps it from doing so while a node is being stopped.
void MeshCoordinator::HandOver::releaseAll() {
    std::lock_guard hold(lock_);
    for (auto& waiting : waiting_)
        if (auto serving = waiting.lock(); serving && *serving && (*serving)->node) (*serving)->node->stop();
    waiting_.clear();
}

// Called on the main loop when a server arrives. It forgets that entry and the expired ones, then
// moves the server out. With `keep` false the server is destroyed first, so the caller gets null,
// as it does for a null `serving`.
std::unique_ptr<MeshCoordinator::Serving> MeshCoordinator::HandOver::take(const InFlight& serving, bool keep) {
    std::lock_guard hold(lock_);
    std::erase_if(waiting_, [&serving](const auto& waiting) {
        auto held = waiting.lock();
        return !held || held == serving;
    });
    if (!serving) return nullptr;
    // Let go under the lock: a start on the worker binds only once it is gone.
    if (!keep) serving->reset();
    return std::move(*serving);
}

// The node was built on a reference to the store, so it has to go first. The store may live on
// through other shared owners.
MeshCoordinator::Serving::~Serving() {
    node.reset();
    store.reset();
}

// What one start hands back to the main loop.
struct MeshCoordinator::StartOutcome {
    // The value of startsIssued_ when this start was asked for; a different value on arrival means
    // a newer start has been issued.
    int number = 0;
    std::shared_ptr<LibraryStore> store;
    InFlight serving;
    std::uint16_t port = 0;
    // When set, `serving` is null. `store` may still be filled, because opening it comes before
    // the steps that can fail later.
    std::optional<std::string> failure;
    std::int64_t items = 0;
    int attention = 0;
};

MeshCoordinator::MeshCoordinator(MeshShell& shell, MeshNeighbours neighbours, NotificationCenter& notifications,
                                 Setup setup)
    : shell_(shell), neighbours_(neighbours), setup_(std::move(setup)), notifications_(notifications) {
    if (!setup_.makeTMDB || !setup_.makeBrainz)
        throw std::invalid_argument("MeshCoordinator: the TMDB and MusicBrainz makers must be given");
    if (!setup_.roots) throw std::invalid_argument("MeshCoordinator: the library folders' store must be given");
    if (!setup_.clock) throw std::invalid_argument("MeshCoordinator: the clock must be given");
    // Every server built later receives this same object, so replacing a server does not replace
    // its stream clock.
    if (!setup_.streams) setup_.streams = std::make_shared<MeshStreamClock>(setup_.clock);
    roots.set(setup_.roots->load());
    OrlenLocalNetwork::adoptEarlierInstall(*setup_.defaults);
    localNetworkAsked.set(OrlenLocalNetwork::asked(*setup_.defaults, setup_.testInstance));
    worker_ = std::make_unique<SerialQueue>("orlen.mesh.start");
}

// The flag falls before anything is joined, so whatever the threads and the worker still post
// finds it false and does nothing. Lowering it later would let such a post run on a destroyed
// coordinator.
MeshCoordinator::~MeshCoordinator() {
    *alive_ = false;
    sweepTimer_.cancel();
    // The fetches and runs under way end at once (their requests abandoned)
    // and are joined: none runs on once the coordinator is gone, or while
    // the process takes its libraries down.
    threads_.stop();
    worker_.reset();  // the starts already posted finish; what they post is dropped
    serving_.reset();
}

// An advertised server may hold a different name from the computer's own, so its registered name
// wins. Code that takes the server away must ask for the name first.
std::string MeshCoordinator::ownPeerName() const {
    if (serving_ && serving_->node && serving_->node->advertised()) return serving_->node->registeredName();
    return setup_.computerName();
}

// Tries the remembered port when it is above 1024, then lets the node start on port 0 if it still
// has none. An error comes back only from that second attempt; the first one shows as a port of 0.
LibraryStore::Result<void> MeshCoordinator::startRemembered(MeshNode& node, Defaults& defaults, bool testInstance) {
    std::int64_t stored = SupportSettings::meshPort.read(defaults);
    auto clamped = static_cast<std::uint16_t>(std::clamp<std::int64_t>(stored, 0, 65535));
    bool advertise = OrlenLocalNetwork::answered(defaults);
    // A test instance listens on loopback alone (and so advertises nothing).
    const bool loopbackOnly = testInstance;
    if (stored > 1024) (void)node.start(clamped, loopbackOnly, advertise);  // a busy port falls back below
    if (node.port() == 0) {
        if (auto started = node.start(0, loopbackOnly, advertise); !started) return started;
    }
    if (node.port() == 0) return {};
    if (testInstance) return {};
    // With 51000 stored but busy, the node may end up on 53000; 51000 stays stored and is tried
    // again next time. With nothing stored, 53000 is written. A stored 80 is neither tried nor
    // overwritten.
    if (stored <= 0 || node.port() == clamped) SupportSettings::meshPort.write(defaults, node.port());
    return {};
}

// For the order B, A the libraries A, C, B come out as B, A, C: a name not in the list gets the
// place after its end, and the stable sort keeps equals as they came.
std::vector<PeerLibrary> MeshCoordinator::inListOrder(std::vector<PeerLibrary> libraries,
                                                      const std::vector<std::string>& order) {
    auto place = [&order](const std::string& name) {
        auto it = std::find(order.begin(), order.end(), name);
        return static_cast<std::size_t>(it - order.begin());
    };
    std::stable_sort(libraries.begin(), libraries.end(),
                     [&](const PeerLibrary& a, const PeerLibrary& b) { return place(a.peer) < place(b.peer); });
    return libraries;
}

void MeshCoordinator::start() {
    shell_.setMyPeerName(ownPeerName());
    // Each start takes a new number, and finishStart keeps a server only if no later number has
    // been issued by then.
    int number = ++startsIssued_;
    // Everything the worker needs, copied: it never touches the coordinator.
    struct Job {
        int number;
        std::vector<std::string> roots;
        std::filesystem::path support;
        Defaults* defaults;
        bool testInstance;
        std::string displayName;
        std::map<std::string, std::string> txt;
        std::shared_ptr<MeshRoutes> routes;
        std::shared_ptr<MeshStreamClock> streams;
    };
    Job job{number,
            roots.get().paths,
            setup_.support,
            setup_.defaults,
            setup_.testInstance,
            setup_.computerName(),
            setup_.txtRecord ? setup_.txtRecord() : std::map<std::string, std::string>{},
            setup_.routes,
            setup_.streams};
    std::weak_ptr<bool> alive = alive_;
    // The flag is tested when the posted function runs, not when it is posted, so a coordinator
    // destroyed in between is not touched.
    auto post = [this, alive](std::function<void()> fn) {
        MainQueue::post([alive, fn = std::move(fn)] {
            if (auto a = alive.lock(); a && *a) fn();
        });
    };
    // The worker is serial, so two starts never scan or bind at the same time. `this` is captured
    // only for the functions it posts to the main loop.
    worker_->post([this, job = std::move(job), post, handOver = handOver_] {
        auto outcome = std::make_shared<StartOutcome>();
        outcome->number = job.number;
        // Ends the job with the error's text. Since no server has been offered by then,
        // finishStart only keeps the store and shows the failure.
        auto fail = [&](const LibraryStore::Err& e) {
            outcome->failure = e.shown();
            post([this, outcome] { finishStart(outcome); });
        };
        auto opened = LibraryStore::open(job.support / "library.sqlite");
        if (!opened) return fail(opened.error());
        outcome->store = std::shared_ptr<LibraryStore>(std::move(*opened));
        std::unordered_set<std::string> present;
        Scanner scanner;
        for (const auto& root : job.roots) {
            post([this, name = lastComponent(root)] { status = Status{Status::Indexing{name}}; });
            auto found = scanner.scan(root);
            // Gathers the paths found under all the roots. The node gets this set beside the
            // store, whose rows can include files that are no longer there.
            for (const auto& item : found) present.insert(item.path);
            if (auto written = outcome->store->upsertAll(found); !written) return fail(written.error());
        }
        auto serving = std::make_unique<Serving>();
        serving->store = outcome->store;
        serving->node = std::make_unique<MeshNode>(*serving->store, job.displayName, job.support / "artwork",
                                                   job.routes, job.streams);
        serving->node->txtRecord = job.txt;
        serving->node->servedRoots = job.roots;
        serving->node->presentPaths = std::move(present);
        // An earlier start or a fresh serving still on its way to the main
        // loop lets its port go first.
        handOver->releaseAll();
        if (auto started = startRemembered(*serving->node, *job.defaults, job.testInstance); !started)
            return fail(started.error());
        // The store's rows stay (names outlive an unplugged drive); the count
        // is what the server offers.
        if (auto counts = outcome->store->counts(); !counts) return fail(counts.error());
        outcome->items = static_cast<std::int64_t>(serving->node->listedCount());
        // At most 500 rows are asked for, and a failed read counts as 0 rather than failing the
        // start.
        auto attention = outcome->store->needingAttention(500);
        outcome->attention = attention ? static_cast<int>(attention->size()) : 0;
        outcome->port = serving->node->port();
        outcome->serving = std::make_shared<std::unique_ptr<Serving>>(std::move(serving));
        // Offered before the result is posted, so a start behind this one on the worker can find
        // the server and free its port while the main loop has yet to take it.
        handOver->offer(outcome->serving);
        post([this, outcome] { finishStart(outcome); });
        // What the scan wrote goes from the log into the database here, off
        // the main loop, rather than when the store closes as the
        // application quits (two syncs of the disk, the main thread waiting).
        if (auto copied = LibraryStore::checkpoint(job.support / "library.sqlite"); !copied)
            Log::line("Mesh: the library's log was not copied into it (" + copied.error().shown() +
                      "); it is when the library closes");
    });
    // The first composition comes at once, before the own library arrives.
    sweep();
    sweepTimer_ = MainQueue::everyAbout(setup_.sweepInterval, [this, alive] {
        if (auto a = alive.lock(); a && *a) sweep();
        return true;
    });
}

void MeshCoordinator::finishStart(std::shared_ptr<StartOutcome> outcome) {
    // Kept even when the start failed or was overtaken: naming, candidates and the attention count
    // need only the store, not a server.
    if (outcome->store) store_ = outcome->store;
    if (outcome->failure) {
        status = Status{Status::Failed{*outcome->failure}};
        return;
    }
    // Overtaken by a newer start: its outcome follows; only the statuses told.
    auto serving = handOver_->take(outcome->serving, outcome->number == startsIssued_);
    if (!serving) {
        status = Status{Status::Serving{outcome->port, outcome->items}};
        return;
    }
    // Installed before ownPeerName is asked again, since that reads the advertised name from it.
    serving_ = std::move(serving);
    std::uint16_t port = serving_->node->port();
    status = Status{Status::Serving{port, outcome->items}};
    shell_.setMyPeerName(ownPeerName());
    shell_.setAttentionCount(outcome->attention);
    enrich(serving_->store);
    fetchOwn(port);
}

// Reads the own library over loopback from the server just started, so it arrives in the same form
// as a peer's. If the fetch fails, the own library is cleared and the sweep still runs without it.
void MeshCoordinator::fetchOwn(std::uint16_t port) {
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::string peer = ownPeerName();
    double timeout = setup_.fetchTimeout;
    std::weak_ptr<bool> alive = alive_;
    threads_.start([this, alive, base, peer, timeout, stop = threads_.flag()] {
        auto fetched = MeshClient::fetchLibrary(base, peer, timeout, stop->flag());
        std::optional<PeerLibrary> library;
        if (fetched) library = std::move(*fetched);
        MainQueue::post([this, alive, library = std::move(library)]() mutable {
            if (auto a = alive.lock(); !a || !*a) return;
            selfLibrary_ = std::move(library);
            sweep();
        });
    });
}

void MeshCoordinator::rescan() {
    // Destroyed here so that the port is free before the new start tries to bind it. Until that
    // start is finished there is no server.
    serving_.reset();
    // A failed save does not hold up the rescan, because start reads the roots from memory.
    if (auto failed = setup_.roots->save(roots.get())) (void)failed;  // logged by the roots file itself
    start();
}

// Ends only the timer and the server. The worker and the threads stay until the destructor.
void MeshCoordinator::stop() {
    sweepTimer_.cancel();
    serving_.reset();
}

// The count is 0 without a store or when the read fails, and the query asks for no more than 500
// rows.
void MeshCoordinator::refreshAttentionCount() {
    int count = 0;
    if (store_)
        if (auto rows = store_->needingAttention(500)) count = static_cast<int>(rows->size());
    shell_.setAttentionCount(count);
}

// Replaces the server on the calling thread, without a scan. The paths known to be present are
// copied from the old node before it goes; without an old node they stay unset. The old server
// must be gone before the new one starts, or the remembered port would still be taken.
void MeshCoordinator::restartServing() {
    if (!store_) return;
    std::optional<std::unordered_set<std::string>> present;
    if (serving_ && serving_->node) present = serving_->node->presentPaths;
    serving_.reset();
    auto serving = std::make_unique<Serving>();
    serving->store = store_;
    serving->node = std::make_unique<MeshNode>(*store_, setup_.computerName(), setup_.support / "artwork",
                                               setup_.routes, setup_.streams);
    if (setup_.txtRecord) serving->node->txtRecord = setup_.txtRecord();
    serving->node->servedRoots = roots.get().paths;
    serving->node->presentPaths = std::move(present);
    (void)startRemembered(*serving->node, *setup_.defaults, setup_.testInstance);
    serving_ = std::move(serving);
}

void MeshCoordinator::allowLocalNetwork() {
    // The answer is stored first because both later steps read it: the restarted server to decide
    // whether to advertise, the sweep to decide whether to browse.
    OrlenLocalNetwork::allow(*setup_.defaults);
    localNetworkAsked = true;
    localNetworkLater = false;
    restartServing();
    sweep();
    neighbours_.rooms.refresh();
}

// Until the question has been asked this starts no sweep and only clears `localNetworkLater`.
void MeshCoordinator::findFamily() {
    if (localNetworkAsked.get()) {
        sweep();
        return;
    }
    localNetworkLater = false;
}

// Returns its number at once; the result arrives later. Whatever thread discovery answers on,
// `deliver` moves the result to the main loop before members are touched.
int MeshCoordinator::sweep() {
    int number = ++sweepsStarted_;
    std::weak_ptr<bool> alive = alive_;
    auto deliver = [this, alive, number](std::vector<MeshNode::Found> found) {
        MainQueue::post([this, alive, number, found = std::move(found)]() mutable {
            if (auto a = alive.lock(); a && *a) continueSweep(number, std::move(found));
        });
    };
    // Without an answer nothing is browsed, yet the empty result still goes through the later
    // steps, so the own library and Dropbox are composed all the same.
    if (!OrlenLocalNetwork::answered(*setup_.defaults))
        deliver({});
    else if (setup_.discover)
        setup_.discover(setup_.browseWindow, deliver);
    else if (auto* n = node())
        n->discoverResolvedHere(setup_.browseWindow, deliver);
    else
        MeshNode::discoverResolved(setup_.browseWindow, deliver);
    return number;
}

void MeshCoordinator::continueSweep(int number, std::vector<MeshNode::Found> found) {
    // This computer's own service, whatever name it holds; a family computer
    // of the same name stays.
    std::erase_if(found, [](const MeshNode::Found& f) { return f.own; });
    std::vector<std::string> order;
    std::vector<std::pair<std::string, std::string>> fetches;
    for (const auto& f : found) {
        // Remembered even when no address was resolved. Such a peer is not fetched, but its name
        // still reaches the composition through `everSeen_`.
        everSeen_.insert(f.name);
        if (auto base = f.base()) {
            order.push_back(f.name);
            fetches.emplace_back(f.name, *base);
        }
    }
    double timeout = setup_.fetchTimeout;
    std::weak_ptr<bool> alive = alive_;
    threads_.start([this, alive, number, order, fetches, timeout, stop = threads_.flag()] {
        // One task per peer, so the wait is that of the slowest peer and not the sum. The tasks
        // borrow `stop` by reference, which holds because their futures are waited for before this
        // thread's function ends.
        std::vector<std::future<std::optional<PeerLibrary>>> running;
        for (const auto& [name, base] : fetches)
            running.push_back(std::async(std::launch::async, [name, base, timeout, &stop]() -> std::optional<PeerLibrary> {
                auto fetched = MeshClient::fetchLibrary(base, name, timeout, stop->flag());
                if (!fetched) return std::nullopt;
                return std::move(*fetched);
            }));
        std::vector<PeerLibrary> arrived;
        // A peer that could not be fetched gives an empty result and is left out, without failing
        // the sweep.
        for (auto& r : running)
            if (auto library = r.get()) arrived.push_back(std::move(*library));
        arrived = inListOrder(std::move(arrived), order);
        MainQueue::post([this, alive, number, arrived = std::move(arrived)]() mutable {
            if (auto a = alive.lock(); a && *a) finishSweep(number, std::move(arrived));
        });
    });
}

// If sweeps 4 and 5 overlap and 5 arrives first, newestApplied_ becomes 5 and 4 is only counted as
// overtaken. If 4 arrives first it is applied, and 5 replaces it later.
void MeshCoordinator::finishSweep(int number, std::vector<PeerLibrary> fetched) {
    // A sweep that a newer one has already overtaken leaves its composition.
    if (number < newestApplied_) {
        ++sweepsOvertaken_;
        return;
    }
    newestApplied_ = number;
    // The advertisement may have been renamed after a collision since the
    // own library was fetched: the library goes by the name others see.
    std::string own = ownPeerName();
    shell_.setMyPeerName(own);
    if (selfLibrary_) selfLibrary_->peer = own;
    auto& dropbox = neighbours_.dropbox;
    // Dropbox joins the fetched libraries as one more peer. When folders are chosen but there is
    // no library, only its name is noted, so the composition knows of a source that delivered
    // nothing.
    auto cloud = dropbox.library();
    if (cloud) {
        fetched.push_back(*cloud);
        everSeen_.insert("Dropbox");
    } else if (!dropbox.folders().empty()) {
        everSeen_.insert("Dropbox");
    }
    neighbours_.music.update(dropbox.entries(), cloud ? std::optional<std::string>(cloud->base) : std::nullopt);
    shell_.setSourceNote("Dropbox", dropbox.problem());
    auto [reachable, unreachable] = MeshComposition::compose(selfLibrary_, fetched, everSeen_);
    shell_.applyMesh(std::move(reachable), std::move(unreachable));
    ++sweepsApplied_;
    lastSweep = setup_.clock->wall();
}

void MeshCoordinator::watchDropbox() {
    // The observer doubles as the mark that this has run, so a second call attaches and subscribes
    // nothing again.
    if (dropboxObserver_) return;
    std::weak_ptr<bool> alive = alive_;
    auto& center = notifications_;
    dropboxObserver_ = center.observe(
        "orlen.dropbox.changed",
        [this, alive](const Notification&) {
            if (auto a = alive.lock(); a && *a) sweep();
        },
        NotificationCenter::Delivery::MainLoop);
    auto& music = neighbours_.music;
    music.attach(shell_);
    neighbours_.nowPlaying.install();
    endObserver_ = center.observe(
        "orlen.playback.ended",
        [&music](const Notification& n) {
            // The id is passed on only when the notification carries it as a string; otherwise the
            // music side is told of an ending without an id.
            std::optional<std::string> id;
            if (n.userInfo.is_object() && n.userInfo.contains("id") && n.userInfo["id"].is_string())
                id = n.userInfo["id"].get<std::string>();
            music.playbackEnded(id);
        },
        NotificationCenter::Delivery::MainLoop);
    // Notifications tell only of later changes, so the state Dropbox already has is handed over
    // once here.
    auto cloud = neighbours_.dropbox.library();
    music.update(neighbours_.dropbox.entries(), cloud ? std::optional<std::string>(cloud->base) : std::nullopt);
}

}  // namespace orlen

// ---- Enrichment and manual naming ----

namespace orlen {

#ifndef ORLEN_SHORT_VERSION
#define ORLEN_SHORT_VERSION "0"
#endif

std::string MeshCoordinator::defaultVersion() { return ORLEN_SHORT_VERSION; }

// The enricher is built on the other two by pointer and reference. Declared last, it is destroyed
// first; and since all three live on the heap, moving an Engine leaves those references valid.
struct MeshCoordinator::Engine {
    std::unique_ptr<TMDB> tmdb;
    std::unique_ptr<MusicBrainz> brainz;
    std::unique_ptr<Enricher> enricher;
};

// One stop flag goes to both clients and to the enricher's options, so raising it reaches every
// part of a run. TMDB may be absent and is then passed as null; the MusicBrainz maker must return
// a client.
MeshCoordinator::Engine MeshCoordinator::engine(const Setup& setup, LibraryStore& store,
                                                std::shared_ptr<RecordingIdentifier> identifier,
                                                std::shared_ptr<const StopFlag> stop) {
    Engine e;
    e.tmdb = setup.makeTMDB();
    e.brainz = setup.makeBrainz();
    if (e.tmdb) e.tmdb->setStop(stop);
    e.brainz->setStop(stop);
    auto options = setup.enricher;
    options.stop = std::move(stop);
    // No language model on this system: never a title proposer.
    e.enricher = std::make_unique<Enricher>(store, setup.support / "artwork", e.tmdb.get(), *e.brainz, nullptr,
                                            std::move(identifier), std::move(options));
    return e;
}

// For work on threads: the test and `fn` run together on the main loop, and a coordinator gone by
// then means `fn` is dropped.
void MeshCoordinator::onMain(std::weak_ptr<bool> alive, std::function<void()> fn) {
    MainQueue::post([alive = std::move(alive), fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
    });
}

void MeshCoordinator::enrich(std::shared_ptr<LibraryStore> store) {
    // The run holds the coordinator weakly: everything it reads is copied.
    auto setup = std::make_shared<Setup>(setup_);
    std::weak_ptr<bool> alive = alive_;
    threads_.start([this, alive, setup, store, stop = threads_.flag()] {
        // Stops the run early at the points where it is called, either because the threads are
        // being stopped or because the coordinator has gone.
        auto gone = [&alive, &stop] {
            if (stop->raised()) return true;
            auto a = alive.lock();
            return !a || !*a;
        };
        if (gone()) return;
        (void)Enricher::retryEpisodeRefusals(*store);
        auto pending = store->needingMatch(std::nullopt, enrichLimit);
        // With nothing to match, or when the query fails, the run is only counted: the status
        // stays as it was, and no server is replaced.
        if (!pending || pending->empty()) return onMain(alive, [this] { ++enrichmentRuns_; });
        const auto total = static_cast<std::int64_t>(pending->size());

        // Stays null when there is no key, which is logged, and when a key is set but no sound
        // source was given. The enricher then runs without an identifier.
        std::shared_ptr<RecordingIdentifier> identifier;
        if (setup->soundKey.empty()) {
            std::string line = std::string("path=filename: untagged music is matched by file name (no AcoustID "
                                           "client key; ") +
                               soundKeyVariable + " is not set)";
            if (setup->soundLog)
                setup->soundLog(line);
            else
                Log::line("ORLEN_ACOUSTID " + line);
        } else if (setup->sound) {
            std::string version = setup->version.empty() ? defaultVersion() : setup->version;
            identifier = setup->sound->identifier("OrlenPlayer", version, setup->soundKey);
            if (identifier) identifier->setStop(stop);
        }

        if (gone()) return;
        onMain(alive, [this, total] { status = Status{Status::Enriching{0, total}}; });
        Engine e = engine(*setup, *store, std::move(identifier), stop);
        // Progress is told at every fifth item: a run of 12 reports 5 and 10, and the closing
        // status replaces the last. The count is copied into each post because this variable lives
        // on the run's thread.
        std::int64_t done = 0;
        auto summary = e.enricher->run(enrichLimit, std::nullopt, [&](const std::string&) {
            if (++done % 5 == 0) onMain(alive, [this, done, total] { status = Status{Status::Enriching{done, total}}; });
        });
        onMain(alive, [this, store, summary] { finishEnrichment(store, summary); });
    });
}

// Without a match the names served are unchanged, so it settles at once. With one, a new server is
// brought up first, so that settling reads its port and count and sweeps with the freshly fetched
// own library.
void MeshCoordinator::finishEnrichment(std::shared_ptr<LibraryStore> store, Enricher::Summary summary) {
    lastEnrichment = summary;
    auto settle = [this, store] {
        ++enrichmentRuns_;
        std::int64_t items = 0;
        // The sum of the store's counts serves only while no node is listening; otherwise the
        // node's own number replaces it.
        if (auto counts = store->counts()) items = counts->first + counts->second;
        // What the server offers when it knows (present files only), as at the start.
        if (auto* n = node(); n && n->port() != 0) items = static_cast<std::int64_t>(n->listedCount());
        status = Status{Status::Serving{node() ? node()->port() : std::uint16_t(0), items}};
        refreshAttentionCount();
        sweep();
    };
    if (summary.matched < 1) return settle();
    serveAfresh(store, std::nullopt, settle);
}

// Replaces the server on the worker, carrying over the known present paths instead of scanning.
// Without `preferred` the remembered port rules apply. With it, that port is tried first, then
// port 0, and nothing is written to the defaults. The server and its fetched library travel back
// together.
void MeshCoordinator::serveAfresh(std::shared_ptr<LibraryStore> store, std::optional<std::uint16_t> preferred,
                                  std::function<void()> then) {
    struct Job {
        std::unique_ptr<Serving> old;
        std::optional<std::unordered_set<std::string>> present;
        std::vector<std::string> roots;
        std::string displayName;
        std::map<std::string, std::string> txt;
        std::string peer;
    };
    auto job = std::make_shared<Job>();
    job->peer = ownPeerName();  // while the running server still tells its registered name
    if (serving_ && serving_->node) job->present = serving_->node->presentPaths;
    // From here until the post comes back the coordinator has no server, so node() cannot be
    // counted on meanwhile.
    job->old = std::move(serving_);
    // If startsIssued_ has moved on when the result returns, the new server is discarded in favour
    // of that start's own.
    int asked = startsIssued_;
    job->roots = roots.get().paths;
    job->displayName = setup_.computerName();
    if (setup_.txtRecord) job->txt = setup_.txtRecord();
    Defaults* defaults = setup_.defaults;
    const bool testInstance = setup_.testInstance;
    auto support = setup_.support;
    auto routes = setup_.routes;
    auto streams = setup_.streams;
    double timeout = setup_.fetchTimeout;
    std::weak_ptr<bool> alive = alive_;
    worker_->post([this, alive, job, store, preferred, defaults, testInstance, support, routes, streams, timeout,
                   asked, handOver = handOver_, stop = threads_.flag(), then = std::move(then)]() mutable {
        // The running server lets its port go before the new one binds it.
        job->old.reset();
        auto serving = std::make_shared<std::unique_ptr<Serving>>(std::make_unique<Serving>());
        auto& s = **serving;
        s.store = store;
        s.node = std::make_unique<MeshNode>(*store, job->displayName, support / "artwork", routes, streams);
        s.node->txtRecord = job->txt;
        s.node->servedRoots = job->roots;
        s.node->presentPaths = std::move(job->present);
        if (preferred) {
            bool advertise = OrlenLocalNetwork::answered(*defaults);
            if (*preferred != 0) (void)s.node->start(*preferred, false, advertise);
            if (s.node->port() == 0) (void)s.node->start(0, false, advertise);
        } else {
            (void)startRemembered(*s.node, *defaults, testInstance);
        }
        std::optional<PeerLibrary> library;
        // A node that could not listen is still handed back, only without a library.
        if (s.node->port() != 0) {
            auto fetched = MeshClient::fetchLibrary("http://127.0.0.1:" + std::to_string(s.node->port()), job->peer,
                                                    timeout, stop->flag());
            if (fetched) library = std::move(*fetched);
        }
        handOver->offer(serving);
        onMain(alive, [this, asked, serving, library = std::move(library), then = std::move(then)]() mutable {
            // A start asked for meanwhile takes the port back: its server follows.
            if (auto kept = handOver_->take(serving, asked == startsIssued_)) {
                serving_ = std::move(kept);
                selfLibrary_ = std::move(library);
            }
            // Runs even when the new server was discarded, so whoever waits for the replacement is
            // told in both cases.
            if (then) then();
        });
    });
}

void MeshCoordinator::republish(std::function<void()> then) {
    if (!store_) {
        if (then) then();
        return;
    }
    // The present port is asked for again, so addresses already known keep working if it can be
    // bound. It is 0 without a server, which skips straight to any port.
    std::uint16_t current = node() ? node()->port() : 0;
    serveAfresh(store_, current, [this, then = std::move(then)] {
        refreshAttentionCount();
        sweep();
        // The sweep has only been started at this point; `then` does not wait for its composition.
        if (then) then();
    });
}

// Without a store, `done` is called with an empty list before this returns. Otherwise it is called
// later on the main loop, or not at all if the coordinator goes first.
void MeshCoordinator::findCandidates(const std::string& query, MediaKind kind,
                                     std::function<void(Candidates)> done) {
    if (!store_) return done(std::vector<Enricher::Candidate>{});
    auto setup = std::make_shared<Setup>(setup_);
    threads_.start([alive = std::weak_ptr<bool>(alive_), setup, store = store_, query, kind, stop = threads_.flag(),
                    done = std::move(done)]() mutable {
        Engine e = engine(*setup, *store, nullptr, stop);
        Candidates result;
        // A CandidateError is carried back as a value, because an exception must not leave the
        // thread's function.
        try {
            result = e.enricher->candidates(query, kind, candidateLimit);
        } catch (const Enricher::CandidateError& error) {
            result = std::unexpected(error);
        }
        onMain(alive, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

// Shared by the manual naming calls: `work` runs on a thread with an enricher of its own, then the
// library is served again. `done` gets the result of `work` once the replacement has been settled,
// or false at once without a store.
void MeshCoordinator::naming(std::function<bool(Enricher&)> work, std::function<void(bool)> done) {
    if (!store_) return done(false);
    auto setup = std::make_shared<Setup>(setup_);
    threads_.start([this, alive = std::weak_ptr<bool>(alive_), setup, store = store_, work = std::move(work),
                    stop = threads_.flag(), done = std::move(done)]() mutable {
        Engine e = engine(*setup, *store, nullptr, stop);
        bool ok = work(*e.enricher);
        // The library is republished even when `work` returned false.
        onMain(alive, [this, ok, done = std::move(done)]() mutable { republish([ok, done = std::move(done)] { done(ok); }); });
    });
}

void MeshCoordinator::applyCandidate(const Enricher::Candidate& candidate, const std::string& path, MediaKind kind,
                                     std::function<void(bool)> done) {
    // The arguments are captured by copy because the work runs on another thread after the
    // caller's references may have ended.
    naming([candidate, path, kind](Enricher& e) { return e.apply(candidate, path, kind); }, std::move(done));
}

void MeshCoordinator::illustrate(const std::string& path, const std::string& title, MediaKind kind,
                                 std::function<void(bool)> done) {
    naming([path, title, kind](Enricher& e) { return e.illustrate(path, title, kind); }, std::move(done));
}

}  // namespace orlen
