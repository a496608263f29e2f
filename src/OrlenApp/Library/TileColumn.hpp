#pragma once
// The column of a library tile, laid out by arithmetic: the artwork block at
// the top (height for its width), a title band of fixed height, and a caption
// row (an optional mark, then the caption) one text line high.
//
// The column's size never depends on its texts: a grid measures and places
// every tile it keeps, most of them off screen, and binds a tile again for
// every row that scrolls into view. In a box, a label was measured for its
// minimum and natural widths and its height at each, and a long title
// widened the tile; here each label is measured once at the width it gets,
// as GTK wants before placing it, and a new title or caption never changes
// the tile's size. The caption's line height is taken
// once for each text style (the attributes the caption carries), and looked up
// again after `restyled`.
#include <gtkmm/label.h>

#include "Library/ArtworkBlock.hpp"
#include "QXMenuKit/QXChildRelease.hpp"
#include <gtkmm/widget.h>

namespace orlen {

class TileColumn : public Gtk::Widget {
public:
    TileColumn(ArtworkBlock& top, Gtk::Label& title, int titleBand, int spacing, Gtk::Widget& mark, int markGap,
               Gtk::Label& caption);
    ~TileColumn() override;
    TileColumn(const TileColumn&) = delete;
    TileColumn& operator=(const TileColumn&) = delete;

    // The caption's font changed: its line height is taken again.
    void restyled();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int captionRowHeight() const;

    ArtworkBlock& top_;
    Gtk::Label& title_;
    int titleBand_;
    int spacing_;
    Gtk::Widget& mark_;
    int markGap_;
    Gtk::Label& caption_;
    mutable int captionLine_ = -1;  // looked up on first need
    qx::QXChildRelease release_{*this};
};

}  // namespace orlen
