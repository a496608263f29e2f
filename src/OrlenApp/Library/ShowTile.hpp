#pragma once
// The tile of one series on a shelf: the first episode's artwork (or the "tv"
// glyph) with the episode count and a bar of the finished share, the series
// name, and a caption of what comes next. A click plays the next episode; the
// menu plays it or starts the series over. It follows the shell's published
// watch progress by itself.
#include <optional>

#include "Library/LibraryTile.hpp"

namespace orlen {

class ShowTile : public LibraryTile {
public:
    ShowTile(ShellState& state, ArtworkLoader* loader);
    ShowTile(ShellState& state, ArtworkLoader* loader, const Show& show, const Palette& palette, bool isMine,
             std::optional<double> fixedRatio);

    void show(const Show& show, const Palette& palette, bool isMine, std::optional<double> fixedRatio);

    const Show& showValue() const { return show_; }
    const ShowTileLook& look() const { return look_; }

protected:
    std::vector<std::vector<TileMenuItem>> menuSections() const override { return {look_.menu}; }
    void run(const std::string& action) override;

private:
    void refresh();

    Show show_;
    Palette palette_;
    bool isMine_ = false;
    std::optional<double> fixedRatio_;
    ShowTileLook look_;
};

}  // namespace orlen
