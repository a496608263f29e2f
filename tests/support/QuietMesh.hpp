#pragma once
// What a mesh coordinator in a benchmark or probe talks to: a shell that shows
// nothing, and no Dropbox, music, Now Playing or speakers; its naming
// engine's services on loopback. Users link orlen_i18n.
#include "Mesh/MeshCoordinator.hpp"
#include "support/FakeCatalogue.hpp"

namespace orlen::test {

struct QuietShell : MeshShell {
    void setMyPeerName(const std::string&) override {}
    void setAttentionCount(int) override {}
    void setSourceNote(const std::string&, const std::optional<std::string>&) override {}
    void applyMesh(std::vector<PeerLibrary>, std::vector<std::string>) override {}
    void setWatchState(std::map<std::string, PlaybackProgress>) override {}
    void setMarkHooks(ItemHook, ItemHook) override {}
};

struct NoNeighbours : DropboxListing, MeshMusic, NowPlayingInstall, SpeakerRooms {
    std::optional<PeerLibrary> library() const override { return std::nullopt; }
    std::vector<MeshEntry> entries() const override { return {}; }
    std::vector<std::string> folders() const override { return {}; }
    std::optional<std::string> problem() const override { return std::nullopt; }
    void attach(MeshShell&) override {}
    void update(const std::vector<MeshEntry>&, const std::optional<std::string>&) override {}
    void playbackEnded(const std::optional<std::string>&) override {}
    void install() override {}
    void refresh() override {}
    MeshNeighbours all() { return MeshNeighbours{*this, *this, *this, *this}; }
    // The notices the coordinator listens to; nobody posts on it.
    NotificationCenter notifications;
};

// MusicBrainz on a closed loopback port: every look-up fails at once and
// nothing leaves the machine.
inline std::unique_ptr<MusicBrainz> closedMusicBrainz() {
    static RequestPacer pacer{0};
    MusicBrainz::Options o;
    o.base = *ServiceBase::parse("http://127.0.0.1:9");
    o.sleep = [](double) {};
    return std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", "https://example.org/orlen", pacer,
                                         Clock::system(), o);
}

// A TMDB client of the catalogue's fake that never waits.
inline std::unique_ptr<TMDB> tmdbOf(FakeCatalogue& catalogue, ProviderCooldown& cooldown) {
    auto base = *ServiceBase::parse(catalogue.fake.origin());
    auto client = std::make_unique<TMDB>("test-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
    client->setPause([](double) {});
    return client;
}

}  // namespace orlen::test
