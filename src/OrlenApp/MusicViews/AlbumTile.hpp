#pragma once
// The tile of one album: a plain button (a click opens the album) holding the
// cover square, the title and the artist, with the round play control over
// the cover's bottom-trailing corner (shown under the pointer, and always
// while the album holds the queue's current track). No state of its own but
// `hover`, false until the pointer enters; `show` gives it its inputs again
// whenever the container redraws, so a grid can bind one tile to album after
// album.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "MediaShell/MusicModel.hpp"
#include "MusicViews/AlbumArtwork.hpp"
#include "MusicViews/MusicPieces.hpp"

namespace orlen {

class AlbumTile : public Gtk::Overlay {
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> play;
    };

    explicit AlbumTile(ArtworkLoader* loader);
    AlbumTile(ArtworkLoader* loader, const AlbumGroup& album, const Palette& palette, bool isPlaying, Actions actions);

    void show(const AlbumGroup& album, const Palette& palette, bool isPlaying, Actions actions);

    // "<title>, <artist>, <n tracks>".
    static std::string accessibleName(const AlbumGroup& album);

    const std::string& albumID() const { return albumID_; }
    bool isPlaying() const { return isPlaying_; }
    bool hover() const { return hover_.on(); }
    AlbumArtwork& artwork() { return art_; }
    // The tile's button: a click opens the album; named "<title>, <artist>, <n tracks>".
    Gtk::Button& openButton() { return open_; }
    // The round control while it shows (under the pointer or while
    // playing), else none.
    Gtk::Button* playControl() const { return control_ && control_->get_visible() ? control_ : nullptr; }
    // The control's symbol now.
    const std::string& controlSymbol() const { return symbol_; }
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& artistLabel() const { return artist_; }

private:
    void restyle();
    void makeControl();

    Gtk::Button open_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 6};
    AlbumArtwork art_;
    Gtk::Button* control_ = nullptr;
    RoundedBox* disc_ = nullptr;
    Gtk::Label title_, artist_;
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
};

}  // namespace orlen
