#pragma once
// Pictures of the music views for review, over a fixture library of the
// program's own (no artwork, so nothing is fetched): the home's album grid
// and artist list, an album page with two discs, and the transport, light
// then dark, 900 wide. Main loop only.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MediaShell/MusicModel.hpp"

namespace Gtk {
class Widget;
}

namespace orlen {

struct MusicViewsSnapshot {
    static constexpr int width = 900;

    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;

    // `count` albums of the fixture library, "Dropbox"'s, in album order: the
    // first is "Northern Lights" by "The Lanterns" (17 tracks), the second
    // "Café Solaire"'s, the third spans two discs, the fourth is named from
    // its folder; the others are numbered, each `tracksEach` tracks long.
    static std::vector<AlbumGroup> fixtureAlbums(int count, int tracksEach = 10);

    // Writes music-home-albums-, music-home-artists-, music-album- and
    // music-transport- light.png and dark.png into `folder`; the first
    // failing status of `write`, else 0.
    static int write(const std::filesystem::path& folder, const Writer& write);
};

}  // namespace orlen
