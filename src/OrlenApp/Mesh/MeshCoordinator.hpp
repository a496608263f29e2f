#pragma once
// The household library on this computer: keeps the shared folders, opens
// "library.sqlite", indexes the folders into it, serves it on a remembered
// port, and sweeps the household every 20 s (the other computers' libraries
// and the Dropbox library, composed into the shell). Opening, indexing,
// starting the server and counting run on the coordinator's own worker, one
// start after another; everything published changes on the main loop, in the
// order the work happened. All calls on the main loop.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaMetadata/Enricher.hpp"
#include "MediaServe/MeshNode.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "Mesh/MeshServices.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/OwnedThreads.hpp"
#include "Platform/Published.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {

class Defaults;
class SerialQueue;

class MeshCoordinator : public Observable {
public:
    struct Status {
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        struct Indexing {
            std::string folder;
            bool operator==(const Indexing&) const = default;
        };
        struct Enriching {
            std::int64_t done = 0, total = 0;
            bool operator==(const Enriching&) const = default;
        };
        struct Serving {
            std::uint16_t port = 0;
            std::int64_t items = 0;
            bool operator==(const Serving&) const = default;
        };
        struct Failed {
            std::string message;
            bool operator==(const Failed&) const = default;
        };
        std::variant<Idle, Indexing, Enriching, Serving, Failed> value;
        bool operator==(const Status&) const = default;
        // "indexing Movies", "serving 52000 12", "failed <message>", ...
        std::string text() const;
    };

    // The browse of one sweep: delivers the services found, once, on any thread.
    using Discover = std::function<void(double window, std::function<void(std::vector<MeshNode::Found>)> done)>;

    struct Setup {
        Defaults* defaults = nullptr;
        // A test instance: the local-network row counts as answered (the
        // network itself does not) and the serving port is never recorded.
        bool testInstance = false;
        // The AcoustID client key (soundKeyVariable); empty: untagged music
        // is matched by file name and `sound` is never asked.
        std::string soundKey;
        // Holds "library.sqlite" and the "artwork" folder.
        std::filesystem::path support;
        // The stored library folders (required; the application's is a
        // RootsFile over its paths). Outlives the coordinator.
        RootsStore* roots = nullptr;
        // The computer's name ("library" when the system gives none).
        std::function<std::string()> computerName = [] { return MeshNode::defaultDisplayName(); };
        // The remote control host's TXT keys for each new server.
        std::function<std::map<std::string, std::string>()> txtRecord;
        // Replaces the Avahi browse (tests); empty: browse through the
        // running server's advertisement, so that its own service is marked.
        Discover discover;
        std::shared_ptr<MeshRoutes> routes = std::make_shared<MeshRoutes>();
        // Required: when the last sweep ran; the servers' streams and file
        // caches read it too unless `streams` is given.
        std::shared_ptr<Clock> clock;
        // None: one over `clock`.
        std::shared_ptr<MeshStreamClock> streams;
        // The engine of each enrichment run and naming request, both required:
        // the program gives TMDB with the installed key (null: no film
        // service) and MusicBrainz as the library's client (MetadataClients).
        std::function<std::unique_ptr<TMDB>()> makeTMDB;
        std::function<std::unique_ptr<MusicBrainz>()> makeBrainz;
        Enricher::Options enricher;
        // Untagged music by its sound; none: matched by file name.
        SoundIdentification* sound = nullptr;
        // This build's version, as the sound identification is told it
        // (empty: the build's own).
        std::string version;
        // Where the sound identification's lines go ("ORLEN_ACOUSTID <line>").
        std::function<void(const std::string&)> soundLog;
        double sweepInterval = 20;
        double browseWindow = 2;
        double fetchTimeout = 4;
    };

    // Dropbox's changes and the end of a library playback are heard on `notifications`.
    MeshCoordinator(MeshShell& shell, MeshNeighbours neighbours, NotificationCenter& notifications, Setup setup);
    ~MeshCoordinator() override;
    MeshCoordinator(const MeshCoordinator&) = delete;
    MeshCoordinator& operator=(const MeshCoordinator&) = delete;
    // Expires when the coordinator is gone.
    std::weak_ptr<bool> life() const { return alive_; }

    Published<Status> status{this};
    // When the last sweep finished composing.
    Published<std::optional<double>> lastSweep{this};
    // The shared folders; callers change them, then rescan().
    Published<Roots> roots{this};
    Published<bool> localNetworkAsked{this, false};
    Published<bool> localNetworkLater{this, false};
    // The counts of the last finished enrichment run.
    Published<std::optional<Enricher::Summary>> lastEnrichment{this};

    // A run looks at this many items at most; the status moves every 5.
    static constexpr int enrichLimit = 400;
    static constexpr int candidateLimit = 6;
    static constexpr const char* soundKeyVariable = "ACOUSTID_CLIENT_KEY";
    static std::string defaultVersion();

    void start();
    // Stops and drops the server, saves the roots, starts again (after any
    // start still running).
    void rescan();
    void stop();
    void allowLocalNetwork();
    void findFamily();
    // Starts a sweep; returns its number (see newestSweepApplied()).
    int sweep();
    void watchDropbox();
    // When this computer's library server last sent stream bytes (every
    // server this coordinator starts shares it).
    const MeshStreamClock& streams() const { return *setup_.streams; }
    void refreshAttentionCount();

    // Manual naming for the attention sheet. The work runs off the main loop;
    // every `done` comes on the main loop. Without an open library each calls
    // `done` at once (candidates: an empty list, before returning; filing
    // and artwork: false). Filing and artwork serve the library afresh
    // before `done`, which carries whether the engine stored the change.
    using Candidates = std::expected<std::vector<Enricher::Candidate>, Enricher::CandidateError>;
    void findCandidates(const std::string& query, MediaKind kind, std::function<void(Candidates)> done);
    void applyCandidate(const Enricher::Candidate& candidate, const std::string& path, MediaKind kind,
                        std::function<void(bool)> done);
    void illustrate(const std::string& path, const std::string& title, MediaKind kind,
                    std::function<void(bool)> done);
    // Serves the open library afresh on the current port (any free port
    // when that cannot be bound; nothing recorded), advertising only with the
    // local-network answer; then the own library, the attention count and a
    // sweep, in that order, then `then`. Nothing without an open library.
    void republish(std::function<void()> then = nullptr);

    // This computer's library name: the name its advertisement holds once it
    // is established (Avahi renames it after a collision), else the
    // computer's name.
    std::string ownPeerName() const;
    // The open library (the attention sheet reads it); none before a start opened one.
    std::shared_ptr<LibraryStore> store() const { return store_; }
    MeshNode* node() const { return serving_ ? serving_->node.get() : nullptr; }
    const std::optional<PeerLibrary>& selfLibrary() const { return selfLibrary_; }
    const std::set<std::string>& everSeen() const { return everSeen_; }
    bool sweepTimerActive() const { return sweepTimer_.active(); }
    // How many sweeps have applied a composition; how many were dropped as
    // overtaken by a newer one.
    int sweepsApplied() const { return sweepsApplied_; }
    int sweepsOvertaken() const { return sweepsOvertaken_; }
    // The number of the newest sweep whose composition was applied: a sweep
    // started earlier may still apply after a later one was asked for.
    int newestSweepApplied() const { return newestApplied_; }
    // Enrichment runs ended on the main loop (with work or without).
    int enrichmentRuns() const { return enrichmentRuns_; }

    // Starts `node` on the port remembered under "orlen.mesh.port": a stored
    // value above 1024 is tried first (clamped to 65535), any free port when
    // that cannot be bound; advertises only with the stored local-network
    // answer. Records the port when nothing was remembered or the remembered
    // one was got, never for a test instance, which listens on 127.0.0.1
    // alone and advertises nothing.
    static LibraryStore::Result<void> startRemembered(MeshNode& node, Defaults& defaults, bool testInstance);
    // Libraries ordered by their peer's first place in `order`; unknown names last.
    static std::vector<PeerLibrary> inListOrder(std::vector<PeerLibrary> libraries,
                                                const std::vector<std::string>& order);

private:
    struct Serving {
        std::shared_ptr<LibraryStore> store;
        std::unique_ptr<MeshNode> node;  // declared after the store it reads: goes first
        ~Serving();
    };
    using InFlight = std::shared_ptr<std::unique_ptr<Serving>>;
    // Servers brought up on the worker and not yet taken on the main loop. A
    // start stops every one of them before it binds the remembered port, so
    // a server on its way to the main loop never keeps a later start off it;
    // the main loop keeps a server only while no later start was asked for.
    class HandOver {
    public:
        void offer(const InFlight& serving);
        // On the worker, before a start binds.
        void releaseAll();
        // On the main loop: the server to keep (no start would stop it any
        // more), or nothing, the server let go.
        std::unique_ptr<Serving> take(const InFlight& serving, bool keep);

    private:
        std::mutex lock_;
        std::vector<std::weak_ptr<std::unique_ptr<Serving>>> waiting_;
    };
    struct StartOutcome;

    void finishStart(std::shared_ptr<StartOutcome> outcome);
    void fetchOwn(std::uint16_t port);
    void continueSweep(int number, std::vector<MeshNode::Found> found);
    void finishSweep(int number, std::vector<PeerLibrary> fetched);
    void restartServing();
    struct Engine;
    // A fresh engine over `store` for a run or a request (off the main loop),
    // its requests and waits ended by `stop`.
    static Engine engine(const Setup& setup, LibraryStore& store, std::shared_ptr<RecordingIdentifier> identifier,
                         std::shared_ptr<const StopFlag> stop);
    void enrich(std::shared_ptr<LibraryStore> store);
    void finishEnrichment(std::shared_ptr<LibraryStore> store, Enricher::Summary summary);
    // Serving afresh on the start worker: the running server goes first, a
    // new one for `store` binds `preferred` (0: the remembered port), then
    // the own library is fetched; on the main loop the server is kept,
    // `selfLibrary` set, and `then` runs.
    void serveAfresh(std::shared_ptr<LibraryStore> store, std::optional<std::uint16_t> preferred,
                     std::function<void()> then);
    // Filing and artwork share this: `work` on a thread of its own, then a
    // republish, then `done` with its outcome.
    void naming(std::function<bool(Enricher&)> work, std::function<void(bool)> done);
    // Runs `fn` on the main loop while the coordinator still stands.
    static void onMain(std::weak_ptr<bool> alive, std::function<void()> fn);

    MeshShell& shell_;
    MeshNeighbours neighbours_;
    Setup setup_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::shared_ptr<LibraryStore> store_;
    std::unique_ptr<Serving> serving_;
    std::optional<PeerLibrary> selfLibrary_;
    std::set<std::string> everSeen_;
    ScopedTimer sweepTimer_;
    int startsIssued_ = 0;
    std::shared_ptr<HandOver> handOver_ = std::make_shared<HandOver>();
    int sweepsStarted_ = 0;
    int newestApplied_ = 0;
    int sweepsApplied_ = 0;
    int sweepsOvertaken_ = 0;
    int enrichmentRuns_ = 0;
    NotificationCenter& notifications_;
    std::optional<NotificationCenter::Token> dropboxObserver_;
    std::optional<NotificationCenter::Token> endObserver_;
    // The fetches, enrichment runs and naming requests: stopped (their
    // requests ended) and joined first in the destructor.
    OwnedThreads threads_{"orlen.mesh.work"};
    std::unique_ptr<SerialQueue> worker_;  // last: joined first, while the rest still stands
};

}  // namespace orlen
