/*
 * Works out where the insertion line lies and paints it as a glow with a solid rounded bar.
 */
#include "Home/DropLine.hpp"

#include <gtkmm/snapshot.h>

#include <gtk/gtk.h>

namespace orlen {

qx::QXRect DropLine::frame(const qx::QXRect& offered) const {
    if (vertical) return {offered.x, offered.y, thickness, offered.height};
    return {offered.x, offered.y, offered.width, thickness};
}

qx::QXRect DropLine::beforeTile(const qx::QXRect& tile) {
    // A tile at x 100, y 50 and 120 high gives a line at x 89, y 56, 108 high.
    return {tile.x + tileOffset, tile.y + tileInset, thickness, tile.height - 2 * tileInset};
}

void DropLine::paint(Gtk::Snapshot& s, const qx::QXRect& offered) const {
    const qx::QXRect f = frame(offered);
    // A tile 12 points high or less leaves beforeTile no height, so nothing is drawn.
    if (f.width <= 0 || f.height <= 0) return;
    const RGB& c = palette.signedIn;
    GskRoundedRect shape;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(f.x), static_cast<float>(f.y),
                                                static_cast<float>(f.width), static_cast<float>(f.height));
    gsk_rounded_rect_init_from_rect(&shape, &bounds, static_cast<float>(cornerRadius));
    GdkRGBA glow{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                 static_cast<float>(glowOpacity)};
    // The shadow falls outside the shape, so it is added before the clip, which would cut it away.
    gtk_snapshot_append_outset_shadow(s.gobj(), &shape, &glow, 0, 0, 0, static_cast<float>(glowRadius));
    GdkRGBA fill{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), 1};
    gtk_snapshot_push_rounded_clip(s.gobj(), &shape);
    gtk_snapshot_append_color(s.gobj(), &fill, &bounds);
    gtk_snapshot_pop(s.gobj());
}

}  // namespace orlen
