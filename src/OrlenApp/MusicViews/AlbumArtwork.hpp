#pragma once
// An album's cover as the music views draw it: a `surface` card with rounded
// corners, the picture cover-filled over it once loaded (through the artwork
// loader at the card's pixel size), the note glyph while it loads and after a
// failure, and, as the look asks, a faint outline inside the edge and a
// shadow under the card. Square: as tall as it is wide, or `side` square
// when a side is given.
#include <memory>
#include <optional>
#include <string>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "MediaShell/ArtworkLoader.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class AlbumArtwork : public Gtk::Widget {
public:
    struct Look {
        double radius = 9;
        double glyphSize = 26;
        double glyphAlpha = 0.6;
        bool outline = true;  // textSecondary at 0.12, 1 wide
        bool shadow = false;  // black at 0.25, radius 14, 6 down
        int side = 0;         // 0: as wide as it is given
    };

    // The height of a card as wide as it is given, asked without a width.
    static constexpr int sideWithoutWidth = 168;

    AlbumArtwork(ArtworkLoader* loader, Look look);
    ~AlbumArtwork() override;

    void setPalette(const Palette& palette);
    // A new address drops the load of the old one.
    void setArtwork(const std::optional<std::string>& url);

    bool showsPicture() const { return bool(texture_); }
    bool showsGlyph() const { return !texture_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void startLoad();

    ArtworkLoader* loader_;
    Look look_;
    Palette palette_;
    std::optional<std::string> url_;
    Glib::RefPtr<Gdk::Texture> texture_;
    int asked_ = 0;
    std::unique_ptr<ArtworkLoader::Ticket> ticket_;
    bool failed_ = false;
};

}  // namespace orlen
