#include "MusicViews/AlbumArtwork.hpp"

#include <gtk/gtk.h>

namespace orlen {

AlbumArtwork::AlbumArtwork(ArtworkLoader* loader, Look look)
    : Glib::ObjectBase("OrlenAlbumArtwork"), look_(look), cover_(*this, loader, look) {
    // The cover: the button it sits in is read by the album's name.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_overflow(Gtk::Overflow::VISIBLE);
}

AlbumArtwork::~AlbumArtwork() = default;

Gtk::SizeRequestMode AlbumArtwork::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void AlbumArtwork::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                 int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (look_.side > 0) {
        minimum = natural = look_.side;
        return;
    }
    // As wide as it is given: a tile's width comes from its place.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? 0 : cover_.side(for_size);
}

void AlbumArtwork::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Widget::size_allocate_vfunc(width, height, baseline);
    cover_.place(width, height);
}

void AlbumArtwork::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    cover_.snapshot(snapshot);
}

}  // namespace orlen
