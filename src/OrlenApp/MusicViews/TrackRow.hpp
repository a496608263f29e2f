#pragma once
// One row of an album page's track list: a plain button (a click plays the
// album from this track) holding the number cell (the number, the index for a
// track without one, a play symbol under the pointer, a speaker for the
// current track), the title with the track's own artist under it, and the
// file's size. `hover` is its only state, false until the pointer enters.
#include <functional>

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "MediaShell/MusicModel.hpp"
#include "MediaShell/Palette.hpp"
#include "MusicViews/MusicPieces.hpp"
#include "MusicViews/MusicRules.hpp"

namespace orlen {

class TrackRow : public Gtk::Button {
public:
    TrackRow(AlbumTrack track, int index, bool current, bool playing, const Palette& palette,
             std::function<void()> action);

    // The queue's current track and the shell's playing flag moved on.
    void update(bool current, bool playing, const Palette& palette);

    // The size column's text: the platform's file-style size ("4.2 MB", "0 bytes").
    static std::string sizeText(std::int64_t bytes);

    const AlbumTrack& track() const { return track_; }
    const TrackRowLook& look() const { return look_; }
    bool hover() const { return hover_.on(); }
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& sizeLabel() const { return size_; }
    // The background's opacity as drawn (textPrimary's), 0 for none.
    double backgroundAlpha() const { return look_.background; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void restyle();

    AlbumTrack track_;
    int index_;
    bool current_, playing_;
    Palette palette_;
    std::function<void()> action_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 14};
    Gtk::Box cell_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 1};
    Gtk::Label title_, artist_, size_;
    Hover hover_;
    TrackRowLook look_;
    std::string drawn_;
};

}  // namespace orlen
