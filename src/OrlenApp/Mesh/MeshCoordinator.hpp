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
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "Mesh/MeshServices.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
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
        EnvMap environment;
        // Holds "library.sqlite" and the "artwork" folder.
        std::filesystem::path support;
        std::function<Roots()> loadRoots = [] { return Roots::load(); };
        std::function<std::optional<std::string>(const Roots&)> saveRoots = [](const Roots& r) { return r.save(); };
        // The computer's name ("library" when the system gives none).
        std::function<std::string()> computerName = [] { return MeshNode::defaultDisplayName(); };
        // The remote control host's TXT keys for each new server.
        std::function<std::map<std::string, std::string>()> txtRecord;
        // Replaces the Avahi browse (tests); empty: browse through the
        // running server's advertisement, so that its own service is marked.
        Discover discover;
        std::shared_ptr<MeshRoutes> routes = std::make_shared<MeshRoutes>();
        std::shared_ptr<MeshStreamClock> streams = std::make_shared<MeshStreamClock>();
        double sweepInterval = 20;
        double browseWindow = 2;
        double fetchTimeout = 4;
    };

    MeshCoordinator(MeshShell& shell, MeshNeighbours neighbours, Setup setup);
    ~MeshCoordinator() override;
    MeshCoordinator(const MeshCoordinator&) = delete;
    MeshCoordinator& operator=(const MeshCoordinator&) = delete;

    Published<Status> status{this};
    // When the last sweep finished composing.
    Published<std::optional<double>> lastSweep{this};
    // The shared folders; callers change them, then rescan().
    Published<Roots> roots{this};
    Published<bool> localNetworkAsked{this, false};
    Published<bool> localNetworkLater{this, false};

    void start();
    // Stops and drops the server, saves the roots, starts again (after any
    // start still running).
    void rescan();
    void stop();
    void allowLocalNetwork();
    void findFamily();
    void sweep();
    void watchDropbox();
    void refreshAttentionCount();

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

    // Starts `node` on the port remembered under "orlen.mesh.port": a stored
    // value above 1024 is tried first (clamped to 65535), any free port when
    // that cannot be bound; advertises only with the stored local-network
    // answer. Records the port when nothing was remembered or the remembered
    // one was got, never for a test instance.
    static LibraryStore::Result<void> startRemembered(MeshNode& node, Defaults& defaults, const EnvMap& environment);
    // Libraries ordered by their peer's first place in `order`; unknown names last.
    static std::vector<PeerLibrary> inListOrder(std::vector<PeerLibrary> libraries,
                                                const std::vector<std::string>& order);

private:
    struct Serving {
        std::shared_ptr<LibraryStore> store;
        std::unique_ptr<MeshNode> node;  // declared after the store it reads: goes first
        ~Serving();
    };
    struct StartOutcome;

    void finishStart(std::shared_ptr<StartOutcome> outcome);
    void fetchOwn(std::uint16_t port);
    void continueSweep(int number, std::vector<MeshNode::Found> found);
    void finishSweep(int number, std::vector<PeerLibrary> fetched);
    void restartServing();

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
    // The newest start asked for, read by the worker: a start overtaken while
    // it ran lets its server go before the next start binds.
    std::shared_ptr<std::atomic<int>> newestStart_ = std::make_shared<std::atomic<int>>(0);
    int sweepsStarted_ = 0;
    int newestApplied_ = 0;
    int sweepsApplied_ = 0;
    int sweepsOvertaken_ = 0;
    std::optional<NotificationCenter::Token> dropboxObserver_;
    std::optional<NotificationCenter::Token> endObserver_;
    std::unique_ptr<SerialQueue> worker_;  // last: joined first, while the rest still stands
};

}  // namespace orlen
