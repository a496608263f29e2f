#pragma once
// The page of one album, in the music home's whole place while an album is
// open: the back control, the cover, the title (wrapping), artist and year,
// the track count and source (a cloud before a cloud library's name), the
// note while the album is named from its folders, Play and Shuffle; under it
// the track list, one row per track, with disc headings when the tracks span
// more than one disc. It follows the queue's current track and the shell's
// playing flag; the album it shows is given again by `show`.
//
// The page opens with its first `firstRows` rows (a full window); once it is
// on screen the rest come `firstRows` at a time, one batch after each painted
// frame, so a long album's first frame lays out only what it can show.
#include <vector>

#include <gdk/gdk.h>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "Library/PanePieces.hpp"
#include "MediaShell/MusicState.hpp"
#include "MusicViews/AfterPaint.hpp"
#include "MusicViews/AlbumArtwork.hpp"
#include "MusicViews/TrackRow.hpp"

namespace orlen {

class AlbumPage : public Gtk::Box {
public:
    AlbumPage(ShellState& state, MusicState& music, AlbumGroup album, const Palette& palette,
              ArtworkLoader* loader);
    ~AlbumPage() override;

    // The rows follow the queue and the playing flag again.
    void refresh();
    const AlbumGroup& album() const { return album_; }

    SymbolButton& back() { return *back_; }
    Gtk::Button& playButton() { return play_; }
    Gtk::Button& shuffleButton() { return shuffle_; }
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& yearLabel() const { return year_; }
    const Gtk::Label& countLabel() const { return count_; }
    bool cloudShown() const { return cloud_; }
    const Gtk::Label& noteLabel() const { return note_; }
    // The rows built so far, in track order (all of them once `complete`).
    const std::vector<TrackRow*>& rows() const { return rows_; }
    bool complete() const { return rows_.size() == album_.tracks().size(); }
    static constexpr std::size_t firstRows = 16;
    // The disc headings in order, with each one's top padding.
    const std::vector<Gtk::Label*>& headings() const { return headings_; }
    AlbumArtwork& artwork() { return art_; }

private:
    ShellState& state_;
    MusicState& music_;
    AlbumGroup album_;
    Palette palette_;
    SymbolButton* back_;
    AlbumArtwork art_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 22};
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label title_, artist_, year_, count_, peer_, note_;
    bool cloud_ = false;
    Gtk::Button play_, shuffle_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
    std::vector<TrackRow*> rows_;
    std::vector<Gtk::Label*> headings_;
    sigc::connection shellChanged_, musicChanged_;
    // The painted frames that build the next rows, while shown.
    AfterPaint frames_;

    // Builds the rows (with their headings and dividers) up to `count`.
    void buildRows(std::size_t count);
    void followFrames(bool on);
};

}  // namespace orlen
