#pragma once
// One square tile of the Appearance pane: a rounded square of the tile
// ground (corner radius 7), the mark drawn centred on it (the vector art in a
// smaller square, or a picture of the mark filling the tile), and a 2-point
// ring stroked inside its edge when one is asked. It takes no pointer or key
// of its own: the button around it does.
#include <optional>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "OrlenMarkKit/OrlenMarkArt.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace orlen {

class MarkTile : public Gtk::Widget {
public:
    static constexpr double radius = 7;
    static constexpr double ringWidth = 2;
    static constexpr qx::QXColor ground = qx::QXColor::hex(0x15171A);  // 21, 23, 26
    static constexpr qx::QXColor ink = qx::QXColor::hex(0xF2F2F2);     // 242, 242, 242

    // The art in an `artSize` square at the centre of a `size` square.
    MarkTile(int size, int artSize, OrlenMarkArt art);
    // The picture scaled to fit the whole tile.
    MarkTile(int size, Glib::RefPtr<Gdk::Texture> picture);

    void setRing(std::optional<qx::QXColor> ring);
    const std::optional<qx::QXColor>& ring() const { return ring_; }
    bool drawsPicture() const { return static_cast<bool>(picture_); }
    int artSize() const { return artSize_; }
    const OrlenMarkArt& art() const { return art_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int size_;
    int artSize_;
    OrlenMarkArt art_;
    Glib::RefPtr<Gdk::Texture> picture_;
    std::optional<qx::QXColor> ring_;
};

}  // namespace orlen
