#pragma once
// An album's cover (AlbumCover) as a widget of its own, for a view that lays
// it out among other widgets (the album page). Square: as tall as it is wide,
// or `side` square when a side is given.
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "MusicViews/AlbumCover.hpp"

namespace orlen {

class AlbumArtwork : public Gtk::Widget {
public:
    using Look = AlbumCover::Look;

    // The height of a card as wide as it is given, asked without a width.
    static constexpr int sideWithoutWidth = AlbumCover::sideWithoutWidth;

    AlbumArtwork(ArtworkLoader* loader, Look look);
    ~AlbumArtwork() override;

    void setPalette(const Palette& palette) { cover_.setPalette(palette); }
    // A new address drops the load of the old one.
    void setArtwork(const std::optional<std::string>& url) { cover_.setArtwork(url); }

    bool showsPicture() const { return cover_.showsPicture(); }
    bool showsGlyph() const { return cover_.showsGlyph(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Look look_;
    AlbumCover cover_;
};

}  // namespace orlen
