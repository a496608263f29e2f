/*
 * Draws a channel's icon, or a plain coloured square in its place, as a widget or straight into
 * another widget's snapshot. The widget keeps no picture: each draw asks the store again, so a
 * redraw on the store's signal is enough to swap the square for a newly arrived icon. Both routes
 * end in the same paint overload, which keeps them looking alike.
 */
#include "Home/ChannelIcons.hpp"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>

#include <gtk/gtk.h>

namespace orlen {

ChannelIconView::ChannelIconView(ChannelIcons& icons, std::optional<Channel> channel, double size, double radius,
                                 RGB plain)
    : Glib::ObjectBase("OrlenChannelIconView"),
      icons_(icons),
      channel_(std::move(channel)),
      size_(size),
      radius_(radius),
      plain_(plain) {
    // Centring keeps the widget at its measured size in a larger cell; `paint` draws from (0, 0)
    // and would otherwise sit in the corner.
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    // The icon sits beside its channel's name everywhere it is drawn: a screen reader reads the name.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    changed_ = icons_.changed.connect([this] { queue_draw(); });
}

// The handler captures `this`, so it must not outlive the widget. The store is held by reference
// and has to outlive the widget too.
ChannelIconView::~ChannelIconView() { changed_.disconnect(); }

bool ChannelIconView::showsIcon() const { return channel_ && icons_.icon(*channel_); }

RGB ChannelIconView::squareColor() const { return channel_ ? RGB(channel_->brandHex) : plain_; }

void ChannelIconView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                    int& natural_baseline) const {
    // Rounded up so that a fractional size is not cut off: 18.5 asks for 19. Both orientations get
    // the same answer, and -1 means no baseline.
    minimum = natural = static_cast<int>(std::ceil(size_));
    minimum_baseline = natural_baseline = -1;
}

void ChannelIconView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    paint(snapshot->gobj(), icons_, channel_, size_, radius_, plain_);
}

void ChannelIconView::paint(GtkSnapshot* s, const ChannelIcons& icons, const std::optional<Channel>& channel,
                            double size, double radius, RGB plain) {
    paint(s, channel ? icons.icon(*channel) : Glib::RefPtr<Gdk::Texture>(), channel ? RGB(channel->brandHex) : plain,
          size, radius);
}

void ChannelIconView::paint(GtkSnapshot* s, const Glib::RefPtr<Gdk::Texture>& picture, RGB square, double size,
                            double radius) {
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(size), static_cast<float>(size));
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &box, static_cast<float>(radius));
    gtk_snapshot_push_rounded_clip(s, &clip);
    // An empty picture falls through to the coloured square, which also keeps zero out of the
    // divisions below.
    if (picture && picture->get_width() > 0 && picture->get_height() > 0) {
        // Fitted inside the square, its proportions kept.
        const double w = picture->get_width(), h = picture->get_height();
        // The smaller ratio wins, so the longer side fills the square: a 200 by 100 picture at
        // size 40 gets scale 0.2 and is drawn 40 by 20 at (0, 10). The bands left over stay
        // unpainted.
        const double scale = std::min(size / w, size / h);
        graphene_rect_t at = GRAPHENE_RECT_INIT(static_cast<float>((size - w * scale) / 2),
                                                static_cast<float>((size - h * scale) / 2),
                                                static_cast<float>(w * scale), static_cast<float>(h * scale));
        gtk_snapshot_append_texture(s, picture->gobj(), &at);
    } else {
        GdkRGBA fill{static_cast<float>(square.r), static_cast<float>(square.g), static_cast<float>(square.b), 1};
        gtk_snapshot_append_color(s, &fill, &box);
    }
    // Ends the rounded clip for both branches; pushes and pops on a snapshot must balance.
    gtk_snapshot_pop(s);
}

}  // namespace orlen
