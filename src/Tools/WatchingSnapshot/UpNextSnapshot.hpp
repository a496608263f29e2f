#pragma once
// The picture of the home screen's Up Next row for review: the row over an Up
// Next store in fixtures mode (its five shows and its offer, no poster
// fetched), every card made, on the home screen's ground, 1280 wide, light
// then dark. Nothing is followed, opened or written but the pictures. Main
// loop only.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtkmm/widget.h>

namespace orlen {

class ArtworkLoader;
class Defaults;
class UpNextLedgerStore;

struct UpNextSnapshot {
    static constexpr int width = 1280;
    // Draws `view` `width` wide in the scheme into `<dir>/<name>.png` after
    // `settle` seconds; 0 when written (OffscreenShot::write).
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;

    struct Sources {
        // In fixtures mode: the row shows what it holds.
        UpNextLedgerStore& store;
        // The channels, the user's sites and the image host the row reads.
        Defaults& defaults;
        ArtworkLoader& artwork;
        // The moment the day words are told from.
        double now;
    };

    // "upnext-row-light.png" and "upnext-row-dark.png" in `folder`, each
    // path written on `out` once drawn; 0 when both were written, else the
    // first failure's status (a store with nothing to show is 2).
    static int write(const std::filesystem::path& folder, const Sources& sources, const Writer& write,
                     std::ostream& out, std::ostream& err);
};

}  // namespace orlen
