#pragma once
// An album's cover as the music views draw it, without a widget of its own:
// a `surface` card with rounded corners, the picture cover-filled over it once
// loaded (through the artwork loader at the card's pixel size), the note
// glyph while it loads and after a failure, and, as the look asks, a faint
// outline inside the edge and a shadow under the card. Its host widget places
// it (at its own origin) and draws it within its own snapshot; a loaded
// picture redraws the host.
#include <memory>
#include <optional>
#include <string>

#include <gdkmm/texture.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include "MediaShell/ArtworkLoader.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class AlbumCover {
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

    AlbumCover(Gtk::Widget& host, ArtworkLoader* loader, Look look);
    ~AlbumCover();
    AlbumCover(const AlbumCover&) = delete;
    AlbumCover& operator=(const AlbumCover&) = delete;

    void setPalette(const Palette& palette);
    // A new address drops the load of the old one.
    void setArtwork(const std::optional<std::string>& url);

    bool showsPicture() const { return bool(texture_); }
    bool showsGlyph() const { return !texture_; }

    // Square: its side for a host `width` wide (-1: none given), or the
    // look's own side.
    int side(int width) const;
    // Where the host puts it: `width` × `height` at the host's origin. The
    // picture is asked for once it has a size.
    void place(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws the cover at the snapshot's origin, at its placed size.
    void snapshot(const Glib::RefPtr<Gtk::Snapshot>& snapshot) const;

private:
    void startLoad();
    // Whether the host's origin falls on a whole pixel of its window.
    bool onWholePixels() const;

    Gtk::Widget& host_;
    ArtworkLoader* loader_;
    Look look_;
    Palette palette_;
    std::optional<std::string> url_;
    Glib::RefPtr<Gdk::Texture> texture_;
    int width_ = 0, height_ = 0;
    std::unique_ptr<ArtworkLoader::Ticket> ticket_;
    bool failed_ = false;
};

}  // namespace orlen
