/*
 * Adapts one library item to the general tile: show works out the item's look and hands it to the
 * base class, and run turns the action names of clicks and menu entries into calls on the shell's
 * state. The stored look also supplies the menu, so both follow the last call to show.
 */
#include "Library/ItemTile.hpp"

namespace orlen {

ItemTile::ItemTile(ShellState& state, ArtworkLoader* loader) : Glib::ObjectBase("OrlenItemTile"), LibraryTile(state, loader) {}

ItemTile::ItemTile(ShellState& state, ArtworkLoader* loader, const UnifiedItem& item, const Palette& palette,
                   bool isMine, const PlaybackProgress* progress, std::optional<double> fixedRatio)
    : ItemTile(state, loader) {
    show(item, palette, isMine, progress, fixedRatio);
}

void ItemTile::show(const UnifiedItem& item, const Palette& palette, bool isMine, const PlaybackProgress* progress,
                    std::optional<double> fixedRatio) {
    item_ = item;
    // Computed before present, which takes its parts from the look; only the artwork and title
    // come straight from the item.
    look_ = ItemTileLook::of(item, isMine, progress, fixedRatio, state_.model.isCloud(item.peer));
    present({look_.ratio, look_.glyph, look_.bar, look_.watchedBadge, {}}, palette, item.artworkURL, item.entry.title,
            look_.caption, look_.cloud, look_.accessibilityText);
}

void ItemTile::run(const std::string& action) {
    // A copy: the call may redraw the container, which may give this tile another item.
    const UnifiedItem item = item_;
    if (action == "click" || action == "play") {
        // The false means not from the start, in contrast to the next branch; an action name not
        // listed here does nothing.
        state_.play(item, false);
    } else if (action == "playFromStart") {
        state_.play(item, true);
    } else if (action == "markWatched") {
        state_.actions.markWatched(item);
    } else if (action == "markUnwatched") {
        state_.actions.markUnwatched(item);
    }
}

}  // namespace orlen
