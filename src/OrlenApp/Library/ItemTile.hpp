#pragma once
// The tile of one library item (a film, an episode, a track): artwork with
// the kind's glyph, the progress bar while part-watched, the check once
// watched, the title and a caption ("Your library", the source, or the time
// left). A click plays it (resuming where the progress allows); the menu
// offers Play or Resume, Play from the beginning, and marking it watched or
// unwatched through the shell's hooks. No state of its own: `show` gives it
// its inputs again whenever the container redraws.
#include <optional>

#include "Library/LibraryTile.hpp"

namespace orlen {

class ItemTile : public LibraryTile {
public:
    ItemTile(ShellState& state, ArtworkLoader* loader);
    ItemTile(ShellState& state, ArtworkLoader* loader, const UnifiedItem& item, const Palette& palette, bool isMine,
             const PlaybackProgress* progress, std::optional<double> fixedRatio);

    void show(const UnifiedItem& item, const Palette& palette, bool isMine, const PlaybackProgress* progress,
              std::optional<double> fixedRatio);

    const UnifiedItem& item() const { return item_; }
    const ItemTileLook& look() const { return look_; }

protected:
    std::vector<std::vector<TileMenuItem>> menuSections() const override { return look_.menu; }
    void run(const std::string& action) override;

private:
    UnifiedItem item_;
    ItemTileLook look_;
};

}  // namespace orlen
