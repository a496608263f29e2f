#pragma once
// The play colours' tiles of the Appearance pane: the word "Color" at the
// leading edge, then the thirteen tiles in the first layout that fits the
// width given: all thirteen in one row, else a row of seven over a row of six
// (also when even seven do not fit: never a third row). The tiles form one
// group that assistive technology reads as "Color"; each tile is a button
// read by its colour's title, the chosen one selected. Main thread only.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include "OrlenMarkKit/OrlenPlayColor.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class MarkTile;

class PlayColorGrid : public Gtk::Widget {
public:
    static constexpr int tile = 34;
    static constexpr int art = 24;
    static constexpr int tileSpacing = 8;
    static constexpr int rowSpacing = 8;
    static constexpr int labelGap = 12;  // the least room between the word and the tiles
    static constexpr const char* word = "Color";
    static constexpr std::size_t count = 13;

    // The width `perRow` tiles take, the word of `labelWidth` beside them.
    static int widthFor(int perRow, int labelWidth);
    // The tiles per row at `width`: all of them when they fit in one row,
    // else half of them rounded up.
    static int tilesPerRow(int width, int labelWidth);
    static int rowsOf(int perRow) { return static_cast<int>((count + perRow - 1) / perRow); }
    // "Title: detail".
    static std::string tooltip(OrlenPlayColor color);

    // `picked` hears each click on a tile, the chosen one included.
    explicit PlayColorGrid(std::function<void(OrlenPlayColor)> picked);
    ~PlayColorGrid() override;

    // Rings the tile of `chosen`; none rings no tile.
    void show(std::optional<OrlenPlayColor> chosen);
    Gtk::Button& swatch(std::size_t index) { return *buttons_[index]; }
    bool ringed(std::size_t index) const;
    // The tiles per row of the last layout, 0 before the first.
    int laidOutPerRow() const { return perRow_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int labelWidth() const;
    // Unparents the label and the buttons and forgets them.
    void letGo();

    std::function<void(OrlenPlayColor)> picked_;
    Gtk::Label label_;
    std::array<Gtk::Button*, count> buttons_{};
    std::array<MarkTile*, count> tiles_{};
    int perRow_ = 0;
    qx::QXChildRelease release_{*this, [this] { letGo(); }};  // last: it goes before the label
};

}  // namespace orlen
