#pragma once
// The tile of one album: a plain button (a click opens the album) that holds
// the cover square and draws the title and the artist below it itself, with
// the round play control over the cover's bottom-trailing corner (shown under
// the pointer, and always while the album holds the queue's current track).
// A grid keeps some 30 rows of tiles, so a tile is few widgets: the button
// lays out its cover and draws its two lines rather than holding labels.
// No state of its own but `hover`, false until the pointer enters; `show`
// gives it its inputs again whenever the container redraws, so a grid can
// bind one tile to album after album.
#include <functional>
#include <optional>
#include <string>

#include <glibmm/extraclassinit.h>
#include <gtkmm/button.h>
#include <pangomm/layout.h>

#include "MediaShell/MusicModel.hpp"
#include "MusicViews/AlbumCover.hpp"
#include "MusicViews/MusicPieces.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class AlbumTile : public Gtk::Widget {
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> play;
    };

    // Between the cover and the title, and the title and the artist.
    static constexpr int lineSpacing = 6;

    // `lines`, when given, is the Pango context the title and artist are
    // laid out in (a grid's, shared by all its tiles); else the tile's own.
    explicit AlbumTile(ArtworkLoader* loader, Glib::RefPtr<Pango::Context> lines = {});
    AlbumTile(ArtworkLoader* loader, const AlbumGroup& album, const Palette& palette, bool isPlaying, Actions actions);

    void show(const AlbumGroup& album, const Palette& palette, bool isPlaying, Actions actions);

    // The height a tile of the grid's cards, with lines of one font each,
    // takes at `width` (-1: none given), its lines laid out in `context`:
    // what a tile measures before its texts are shaped. A line of glyphs
    // from a fallback font may stand taller.
    static int expectedHeight(int width, const Glib::RefPtr<Pango::Context>& context);
    // The part of that height below the cover: the two lines and their spacing.
    static int linesHeight(const Glib::RefPtr<Pango::Context>& context);

    // "<title>, <artist>, <n tracks>".
    static std::string accessibleName(const AlbumGroup& album);

    const std::string& albumID() const { return albumID_; }
    bool isPlaying() const { return isPlaying_; }
    bool hover() const { return hover_.on(); }
    // The cover, drawn by the tile's button.
    const AlbumCover& artwork() const { return open_.art; }
    // The tile's button: a click opens the album; named "<title>, <artist>, <n tracks>".
    Gtk::Button& openButton() { return open_; }
    // The ring drawn over the button while it shows the keyboard focus (the
    // theme's focus ring of a plain button), else none.
    Gtk::Widget* focusRing() const { return open_.focusRing(); }
    // The round control while it shows (under the pointer or while
    // playing), else none.
    Gtk::Button* playControl() const { return control_ && control_->get_visible() ? control_ : nullptr; }
    // The control's symbol now.
    const std::string& controlSymbol() const { return symbol_; }
    // The two lines as drawn: the title (13, medium, textPrimary) and the
    // artist (12, regular, textSecondary), each one line cut with an ellipsis
    // at the tile's width.
    Glib::RefPtr<Pango::Layout> titleLayout() const { return open_.title; }
    Glib::RefPtr<Pango::Layout> artistLayout() const { return open_.artist; }

protected:
    // The tile places its two children itself: the button over the whole
    // tile, the control over the cover's corner.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    // The face's style node is its own ("orlen-album-face"), not the theme's
    // "button": a grid moves its places among its rows at every scroll step,
    // and the theme's hundreds of button rules, many of them reaching up to
    // a button's ancestors, would be matched again for each place moved. The
    // face draws nothing from the theme but its focus ring (the plain style
    // takes its fill, border and shadow away), which a ring of the theme's
    // own button style draws over it while the face shows the keyboard focus.
    struct FaceClass : Glib::ExtraClassInit {
        FaceClass();
    };
    // The button: the cover as wide as the tile and square, then the two
    // lines, all three drawn by the button itself.
    struct Face : FaceClass, Gtk::Button {
        Face(ArtworkLoader* loader, const Glib::RefPtr<Pango::Context>& lines);
        ~Face() override;
        AlbumCover art;
        Glib::RefPtr<Pango::Layout> title, artist;
        // The focus ring while the face shows the keyboard focus, else none.
        Gtk::Widget* focusRing() const { return ring_ && ring_->get_visible() ? ring_ : nullptr; }

    protected:
        Gtk::SizeRequestMode get_request_mode_vfunc() const override;
        void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                           int& minimum_baseline, int& natural_baseline) const override;
        void size_allocate_vfunc(int width, int height, int baseline) override;
        void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
        void on_direction_changed(Gtk::TextDirection previous) override;

    private:
        void align();
        void setLineWidth(int width) const;
        void followFocus();
        Gtk::Widget* ring_ = nullptr;  // made when the face first shows the focus
        qx::QXChildRelease release_{*this, [this] { letRingGo(); }};  // last: the ring goes before the members
        void letRingGo();
    };

    void restyle();
    void makeControl();

    Face open_;
    Gtk::Button* control_ = nullptr;
    RoundedBox* disc_ = nullptr;
    Hover hover_;
    Palette palette_;
    Actions actions_;
    std::string albumID_, albumTitle_, artistText_;
    std::size_t tracks_ = 0;
    const void* shown_ = nullptr;      // the fields of the album shown
    std::optional<Palette> styled_;   // the palette the texts were styled in
    std::string symbol_;
    std::string drawn_;  // the glyph the control holds, with its colour
    bool isPlaying_ = false;
    qx::QXChildRelease release_{*this, [this] { letChildrenGo(); }};  // last: the children go before the members

    void letChildrenGo();
};

}  // namespace orlen
