#pragma once
// The picture of the Settings window's Watching pane for review: the pane over
// an Up Next store and an arrivals store in fixtures mode (the fixture film
// queue and arrivals, and a library port for the calendar), its whole column
// drawn 744 wide, light then dark. Nothing is searched, followed or written
// but the pictures. Main loop only.
#include <filesystem>
#include <ostream>

#include "WatchingSnapshot/UpNextSnapshot.hpp"

namespace orlen {

class ArrivalsStore;
class MacLedger;

struct ShowsSettingsSnapshot {
    static constexpr int width = 744;
    // The computer and port of the calendar's address in the picture.
    static constexpr const char* sampleHost = "living-room.local";
    static constexpr int samplePort = 8517;

    struct Sources {
        UpNextLedgerStore& store;
        ArrivalsStore& arrivals;
        MacLedger& ledger;
        Defaults& defaults;
        ArtworkLoader& artwork;
        double now;
    };

    // "watching-light.png" and "watching-dark.png" in `folder`, each path
    // written on `out` once drawn; 0 when both were written, else the first
    // failure's status.
    static int write(const std::filesystem::path& folder, const Sources& sources, const UpNextSnapshot::Writer& write,
                     std::ostream& out, std::ostream& err);
};

}  // namespace orlen
