#pragma once
// What a library tile shows, decided from its inputs alone: the artwork's
// ratio and glyph, the progress bar, the badge, the caption, the menu and the
// accessible label of an item tile and of a series tile. The tile widgets draw
// these; nothing here touches the screen.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MediaLibrary/PlaybackProgress.hpp"
#include "MediaServe/PeerLibrary.hpp"
#include "MediaShell/ShelfGrouping.hpp"

namespace orlen {

struct TileMenuItem {
    std::string label;
    std::string action;  // within the tile's action group "tile"
    bool operator==(const TileMenuItem&) const = default;
};

struct ItemTileLook {
    double ratio = 2.0 / 3.0;
    std::string glyph;  // "film" or "music.note"
    // The bar's filled share, none without a bar.
    std::optional<double> bar;
    bool watchedBadge = false;
    bool cloud = false;
    std::string caption;
    bool resumable = false;
    // Sections of the context menu, in order.
    std::vector<std::vector<TileMenuItem>> menu;
    std::string accessibilityText;

    static ItemTileLook of(const UnifiedItem& item, bool isMine, const PlaybackProgress* progress,
                           std::optional<double> fixedRatio, bool peerIsCloud);
};

struct ShowTileLook {
    double ratio = 2.0 / 3.0;
    std::string glyph = "tv";
    const UnifiedItem* nextUp = nullptr;  // into the show's episodes
    bool allWatched = false;
    std::size_t watched = 0;
    std::optional<double> bar;
    bool cloud = false;
    std::string caption;
    std::string badge;
    std::vector<TileMenuItem> menu;
    std::string accessibilityText;

    // `isFinished` tells whether an episode's progress is recorded as finished.
    static ShowTileLook of(const Show& show, bool isMine, std::optional<double> fixedRatio, bool peerIsCloud,
                           const std::function<bool(const UnifiedItem&)>& isFinished);
};

}  // namespace orlen
