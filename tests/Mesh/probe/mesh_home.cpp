// mesh_home: one computer of a test household in one process: a coordinator
// over a real library file, a real progress store and a folder of clips,
// for the tests that run it in network namespaces of their own.
//   mesh_home NAME FOLDER SECONDS [unasked]
//   mesh_home NAME FOLDER sweep   one timed sweep once serving: prints
//       "mesh_sweep_seconds <s> s" and "mesh_sweep_reachable <n> libraries"
// FOLDER holds "media" (the shared folder); the support folder and the
// preferences go beside it, with the local-network answer stored (unless
// "unasked"). Prints
// "status <text>" on every status, "sweep own=<name> reachable=<a,b>
// unreachable=<c>" on every composition that changed, "range <peer> <status>
// <bytes>" once per other library (the first 100 bytes of its first item),
// "titles <peer>: <a,b>" whenever another computer's listed titles change,
// and "progress <key> <position>/<duration>" after recording a report; ends
// after SECONDS or at SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <set>
#include <string>

#include "MediaServe/MeshClient.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Mesh/OrlenLocalNetwork.hpp"
#include "Mesh/WatchProgress.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "ProbeComputer.hpp"

using namespace orlen;
using test::probe::joined;

namespace {

struct PrintingShell : MeshShell {
    std::string own;
    std::string last;
    std::vector<PeerLibrary> reachable;
    std::map<std::string, PlaybackProgress> watch;
    std::map<std::string, std::string> titles;
    void setMyPeerName(const std::string& name) override { own = name; }
    void setAttentionCount(int) override {}
    void setSourceNote(const std::string&, const std::optional<std::string>&) override {}
    void applyMesh(std::vector<PeerLibrary> r, std::vector<std::string> u) override {
        std::vector<std::string> names;
        for (const auto& l : r) names.push_back(l.peer);
        std::string line = "sweep own=" + own + " reachable=" + joined(names) + " unreachable=" + joined(u);
        // The titles each other computer lists, when they change.
        for (const auto& library : r) {
            if (library.peer == own) continue;
            std::vector<std::string> shown;
            for (const auto& entry : library.entries) shown.push_back(entry.title);
            std::string listed = "titles " + library.peer + ": " + joined(shown);
            if (titles[library.peer] == listed) continue;
            titles[library.peer] = listed;
            std::printf("%s\n", listed.c_str());
            std::fflush(stdout);
        }
        reachable = std::move(r);
        if (line == last) return;
        last = line;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    void setWatchState(std::map<std::string, PlaybackProgress> state) override { watch = std::move(state); }
    void setMarkHooks(ItemHook, ItemHook) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string name = argv[1];
    std::filesystem::path folder = argv[2];
    bool timedSweep = std::string(argv[3]) == "sweep";
    double seconds = timedSweep ? 60 : std::stod(argv[3]);
    test::probe::holdStop();

    std::filesystem::create_directories(folder / "support");
    Defaults defaults("com.marivone.orlen", folder / "prefs", Defaults::Mode::File);
    bool unasked = argc > 4 && std::string(argv[4]) == "unasked";
    if (!unasked) OrlenLocalNetwork::allow(defaults);
    PrintingShell shell;
    test::NoNeighbours nothing;
    WatchProgress progress(shell, (folder / "support" / "progress.sqlite").string());
    // The enrichment run after the start: no film service, MusicBrainz on a
    // closed loopback port; nothing leaves the namespace.
    test::MemoryRoots roots;
    auto setup = test::probe::computerSetup(name, folder, defaults, roots);
    MeshCoordinator mesh(shell, nothing.all(), nothing.notifications, setup);
    auto statuses = mesh.status.willSet.connect([](const MeshCoordinator::Status& s) {
        std::printf("status %s\n", s.text().c_str());
        std::fflush(stdout);
    });
    progress.connect();
    mesh.start();
    mesh.watchDropbox();

    if (timedSweep) {
        if (!MainQueue::runUntil([&] { return mesh.selfLibrary().has_value() && mesh.sweepsApplied() > 0; }, 30)) {
            std::fprintf(stderr, "mesh_home: no sweep of its own library was applied within 30 s\n");
            return 1;
        }
        // Let the sweeps of the start finish, then time one of our own.
        MainQueue::runFor(6);
        auto t0 = std::chrono::steady_clock::now();
        int mine = mesh.sweep();
        if (!MainQueue::runUntil([&] { return mesh.newestSweepApplied() >= mine; }, 30)) {
            std::fprintf(stderr, "mesh_home: the timed sweep was not applied within 30 s\n");
            return 1;
        }
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("mesh_sweep_seconds %.2f s\nmesh_sweep_reachable %zu libraries\n", took, shell.reachable.size());
        return 0;
    }
    std::set<std::string> ranged;
    bool recorded = false;
    double waited = 0;
    while (waited < seconds) {
        MainQueue::runFor(0.1);
        waited += 0.1;
        if (test::probe::stopAsked()) break;
        for (const auto& item : MeshClient::unified(shell.reachable)) {
            if (item.peer == shell.own || ranged.contains(item.peer)) continue;
            ranged.insert(item.peer);
            auto range = MeshClient::fetchRange(item, 0, 99, 4);
            std::printf("range %s %d %zu\n", item.peer.c_str(), range ? range->status : -1,
                        range ? range->data.size() : 0);
            if (!recorded) {
                recorded = true;
                progress.record(item, 1200, 3000);
                auto key = ProgressPolicy::key(item.peer, item.entry.id);
                if (auto it = shell.watch.find(key); it != shell.watch.end())
                    std::printf("progress %s %.0f/%.0f\n", item.peer.c_str(), it->second.position, it->second.duration);
            }
            std::fflush(stdout);
        }
    }
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}
