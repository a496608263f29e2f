#pragma once
// Shared fixtures of the household library tests: a shell that records what
// it is told, stand-ins for the Dropbox source, its music, Now Playing and
// the speaker rooms, a coordinator over a fresh support folder and
// preferences, and a media folder of small files.
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mesh/MeshCoordinator.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"
#include "support/MemoryRoots.hpp"
#include "support/QuietMesh.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

struct RecordingShell : MeshShell {
    std::string myPeerName;
    int attentionCount = -1;
    std::map<std::string, std::string> sourceNotes;
    std::vector<PeerLibrary> reachable;
    std::vector<std::string> unreachable;
    int meshApplied = 0;
    std::map<std::string, PlaybackProgress> watchState;
    int watchPublished = 0;
    ItemHook watched, unwatched;

    void setMyPeerName(const std::string& name) override { myPeerName = name; }
    void setAttentionCount(int count) override { attentionCount = count; }
    void setSourceNote(const std::string& source, const std::optional<std::string>& note) override {
        if (note)
            sourceNotes[source] = *note;
        else
            sourceNotes.erase(source);
    }
    void applyMesh(std::vector<PeerLibrary> r, std::vector<std::string> u) override {
        reachable = std::move(r);
        unreachable = std::move(u);
        ++meshApplied;
    }
    void setWatchState(std::map<std::string, PlaybackProgress> state) override {
        watchState = std::move(state);
        ++watchPublished;
    }
    void setMarkHooks(ItemHook w, ItemHook u) override {
        watched = std::move(w);
        unwatched = std::move(u);
    }
    std::vector<std::string> reachableNames() const {
        std::vector<std::string> out;
        for (const auto& l : reachable) out.push_back(l.peer);
        return out;
    }
};

struct StandInDropbox : DropboxListing {
    std::optional<PeerLibrary> lib;
    std::vector<std::string> chosen;
    std::optional<std::string> trouble;
    std::optional<PeerLibrary> library() const override { return lib; }
    std::vector<MeshEntry> entries() const override { return lib ? lib->entries : std::vector<MeshEntry>{}; }
    std::vector<std::string> folders() const override { return chosen; }
    std::optional<std::string> problem() const override { return trouble; }
};

struct StandInMusic : MeshMusic {
    int attached = 0, updates = 0;
    std::optional<std::string> lastBase;
    std::vector<std::optional<std::string>> ended;
    void attach(MeshShell&) override { ++attached; }
    void update(const std::vector<MeshEntry>&, const std::optional<std::string>& base) override {
        ++updates;
        lastBase = base;
    }
    void playbackEnded(const std::optional<std::string>& id) override { ended.push_back(id); }
};

struct CountingNowPlaying : NowPlayingInstall {
    int installs = 0;
    void install() override { ++installs; }
};

struct CountingRooms : SpeakerRooms {
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};

inline void writeFile(const std::filesystem::path& path, std::size_t bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>('a' + i % 26));
}

// The naming engine of a coordinator whose test does not look at it: no film
// service, and MusicBrainz on a closed loopback port (nothing leaves the
// machine; every look-up fails at once and nothing is filed).
inline std::unique_ptr<TMDB> noFilmService() { return nullptr; }

// One computer of a test household: its support folder, preferences, roots
// and coordinator.
struct Household {
    RecordingShell shell;
    StandInDropbox dropbox;
    StandInMusic music;
    CountingNowPlaying nowPlaying;
    CountingRooms rooms;
    // Where the coordinator hears Dropbox's changes and the ends of playbacks.
    NotificationCenter notifications;
    std::filesystem::path support = freshFolder("support");
    std::unique_ptr<Defaults> defaults =
        std::make_unique<Defaults>("com.marivone.orlen", freshFolder("prefs"), Defaults::Mode::File);
    MemoryRoots rootsStore;
    Roots& stored = rootsStore.stored;
    int& saves = rootsStore.saves;
    std::unique_ptr<MeshCoordinator> mesh;

    MeshCoordinator::Setup setup(std::vector<std::string> roots, std::string name = "Den") {
        stored.paths = std::move(roots);
        MeshCoordinator::Setup s;
        s.defaults = defaults.get();
        // The servers answer real requests: their streams and file caches
        // keep real time.
        s.clock = Clock::system();
        s.support = support;
        s.roots = &rootsStore;
        s.computerName = [name] { return name; };
        s.browseWindow = 0.1;
        s.fetchTimeout = 2;
        s.makeTMDB = noFilmService;
        s.makeBrainz = closedMusicBrainz;
        s.soundLog = [](const std::string&) {};
        return s;
    }
    void make(MeshCoordinator::Setup s) {
        mesh = std::make_unique<MeshCoordinator>(shell, MeshNeighbours{dropbox, music, nowPlaying, rooms}, notifications,
                                                 std::move(s));
    }
    bool serving() const { return std::holds_alternative<MeshCoordinator::Status::Serving>(mesh->status->value); }
    std::uint16_t port() const {
        auto* s = std::get_if<MeshCoordinator::Status::Serving>(&mesh->status->value);
        return s ? s->port : 0;
    }
    // Until the own library has arrived and a sweep composed it.
    bool waitComposedWithSelf(double seconds = 30) {
        return test::waitFor(
            [&] { return mesh->selfLibrary() && !shell.reachable.empty() && shell.reachable.front().peer == mesh->ownPeerName(); },
            seconds);
    }
};

}  // namespace orlen::test
