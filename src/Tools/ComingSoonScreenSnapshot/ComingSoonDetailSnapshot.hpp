#pragma once
// The detail sheet's pages drawn off screen for review: the first arriving
// film, the first followed show and the busiest day of the Coming Soon feed
// built from fixture stores, each light and dark, as "detail-<page>-<look>.png"
// in the folder, one written path a line on `out`. The model runs over a
// manual clock at `now`, routes and a trace of its own that write nothing;
// posters go through `artwork` when one is given.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

namespace Gtk {
class Widget;
}

namespace orlen {

class ArrivalsStore;
class ArtworkLoader;
class Defaults;
class MacLedger;
class NotificationCenter;
class UpNextLedgerStore;

struct ComingSoonDetailSnapshot {
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;
    struct Sources {
        UpNextLedgerStore& upNext;
        ArrivalsStore& arrivals;
        MacLedger& ledger;
        // The fixtures' own preferences (the layout and the channels read them).
        Defaults& defaults;
        NotificationCenter& notices;
        ArtworkLoader* artwork = nullptr;
        double now = 0;
    };
    // 0 when all six pictures were written; 2 when the feed has no film, show
    // or day; else the writer's first failure.
    static int write(const std::filesystem::path& folder, const Sources& sources, const Writer& write,
                     std::ostream& out, std::ostream& err);
};

}  // namespace orlen
