#include "MusicViewsSnapshot/MusicViewsSnapshot.hpp"

#include <gtkmm/box.h>

#include "Library/PanePieces.hpp"
#include "MediaShell/MusicState.hpp"
#include "MusicViews/MusicHome.hpp"
#include "MusicViews/MusicTransport.hpp"

namespace orlen {

namespace {

AlbumTrack track(const std::string& album, int at, std::string title, std::optional<int> number,
                 std::optional<int> disc, std::optional<std::string> artist = {}) {
    UnifiedItem item;
    item.peer = "Dropbox";
    item.entry.id = album + "/" + std::to_string(at);
    item.entry.title = title;
    item.entry.kind = "audio";
    item.entry.size = 3'100'000 + std::int64_t(at) * 137'000;
    item.streamURL = "http://127.0.0.1:9/" + item.entry.id;
    return AlbumTrack(std::move(title), number, disc, std::move(artist), std::move(item));
}

AlbumGroup album(const std::string& artist, const std::string& title, std::optional<int> year,
                 std::vector<AlbumTrack> tracks, bool provisional = false) {
    MusicOrder::sortTracks(tracks);
    return AlbumGroup(AlbumGroup::key(artist, title), title, artist, year, std::nullopt, "Dropbox", std::move(tracks),
                      provisional);
}

}  // namespace

std::vector<AlbumGroup> MusicViewsSnapshot::fixtureAlbums(int count, int tracksEach) {
    static constexpr const char* words[] = {"Harbour", "Song", "Lantern", "Glass", "River", "Quiet", "Morning", "Echo",
                                  "Summer", "Paper", "Static", "Velvet", "Orbit", "Winter", "Signal", "Tide"};
    std::vector<AlbumGroup> out;
    for (int a = 0; a < count; ++a) {
        std::vector<AlbumTrack> tracks;
        if (a == 0) {
            const std::string id = "northern-lights";
            for (int t = 1; t <= 17; ++t)
                tracks.push_back(track(id, t, t == 3 ? "Harbour Song" : std::string("Aurora ") + words[t % 16], t,
                                       std::nullopt));
            out.push_back(album("The Lanterns", "Northern Lights", 1998, std::move(tracks)));
            continue;
        }
        if (a == 1) {
            for (int t = 1; t <= 8; ++t)
                tracks.push_back(track("cafe", t, std::string("Terrasse ") + words[(t + 3) % 16], t, std::nullopt));
            out.push_back(album("Café Solaire", "Soleil de minuit", 2004, std::move(tracks)));
            continue;
        }
        if (a == 2) {
            for (int t = 1; t <= 12; ++t)
                tracks.push_back(track("double", t, std::string(words[t % 16]) + " " + words[(t * 5) % 16],
                                       (t - 1) % 6 + 1, t <= 6 ? 1 : 2,
                                       t == 4 ? std::optional<std::string>("Mira Vale") : std::nullopt));
            out.push_back(album("Glass Orbit", "Two Rooms", 2011, std::move(tracks)));
            continue;
        }
        if (a == 3) {
            for (int t = 1; t <= 6; ++t)
                tracks.push_back(track("folder", t, "track " + std::to_string(t), std::nullopt, std::nullopt));
            out.push_back(album("Unsorted", "Basement Tapes", std::nullopt, std::move(tracks), true));
            continue;
        }
        const std::string id = "album-" + std::to_string(a);
        for (int t = 1; t <= tracksEach; ++t)
            tracks.push_back(track(id, t, std::string(words[(a + t) % 16]) + " " + std::to_string(t), t, std::nullopt));
        out.push_back(album(std::string("Artist ") + words[a % 16] + " " + std::to_string(a / 16),
                            std::string(words[(a * 7) % 16]) + " " + words[(a * 3 + 1) % 16] + " " + std::to_string(a),
                            1990 + a % 30, std::move(tracks)));
    }
    return out;
}

int MusicViewsSnapshot::write(const std::filesystem::path& folder, const Writer& write) {
    ShowOnlyActions actions;
    ShellState state(actions);
    state.model.setCloudPeerNames({"Dropbox"});
    state.mode = ShellState::Mode::music;
    MusicState music;
    music.setAlbums(fixtureAlbums(12));
    state.music = &music;
    int status = 0;
    auto keep = [&](int written) {
        if (written != 0 && status == 0) status = written;
    };
    for (bool dark : {false, true}) {
        const Palette& palette = Palette::forScheme(dark);
        const std::string scheme = dark ? "dark" : "light";
        music.openAlbum = std::nullopt;
        music.view = MusicState::MusicView::albums;
        music.progressLine = MusicState::readingTagsLine("212", "480");
        // The second album's second track is current, paused.
        music.play(music.albums.get()[1], music.albums.get()[1].tracks()[1]);
        state.isPlaying = false;
        auto framed = [&](Gtk::Widget& content) {
            auto* ground = Gtk::make_managed<PaintedBox>();
            ground->setColor(palette.background);
            ground->append(content);
            return ground;
        };
        {
            auto* home = Gtk::make_managed<MusicHome>(state, music, palette, nullptr);
            home->setNaturalHeight(true);
            keep(write(*framed(*home), width, dark, folder, "music-home-albums-" + scheme, 0.3));
        }
        music.view = MusicState::MusicView::artists;
        music.progressLine = std::nullopt;
        {
            auto* home = Gtk::make_managed<MusicHome>(state, music, palette, nullptr);
            home->setNaturalHeight(true);
            // The artist of the current album expanded.
            if (auto* list = home->artistList())
                for (std::size_t i = 0; i < list->artists().size() && i < list->rowButtons().size(); ++i)
                    if (list->artists()[i].name() == "The Lanterns") g_signal_emit_by_name(list->rowButtons()[i]->gobj(), "clicked");
            keep(write(*framed(*home), width, dark, folder, "music-home-artists-" + scheme, 0.3));
        }
        const AlbumGroup* discs = &music.albums.get()[0];
        for (const auto& a : music.albums.get())
            if (a.title() == "Two Rooms") discs = &a;
        music.play(*discs, discs->tracks()[7]);
        state.isPlaying = true;
        music.openAlbum = *discs;
        {
            auto* home = Gtk::make_managed<MusicHome>(state, music, palette, nullptr);
            home->setNaturalHeight(true);
            keep(write(*framed(*home), width, dark, folder, "music-album-" + scheme, 0.3));
        }
        {
            auto* bar = Gtk::make_managed<PaintedBox>(Gtk::Orientation::HORIZONTAL);
            bar->setColor(palette.surface);
            auto* transport = Gtk::make_managed<MusicTransport>(state, music, palette);
            transport->set_margin_start(18);
            transport->set_margin_end(18);
            transport->set_margin_top(15);
            transport->set_margin_bottom(15);
            bar->append(*transport);
            keep(write(*bar, width, dark, folder, "music-transport-" + scheme, 0.3));
        }
    }
    state.music = nullptr;
    return status;
}

}  // namespace orlen
