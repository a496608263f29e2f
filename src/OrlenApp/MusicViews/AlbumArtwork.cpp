#include "MusicViews/AlbumArtwork.hpp"

#include <algorithm>

#include <gtk/gtk.h>

#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

AlbumArtwork::AlbumArtwork(ArtworkLoader* loader, Look look)
    : Glib::ObjectBase("OrlenAlbumArtwork"), loader_(loader), look_(look), palette_(Palette::light()) {
    // The cover: the button it sits in is read by the album's name.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_overflow(Gtk::Overflow::VISIBLE);
}

AlbumArtwork::~AlbumArtwork() = default;

void AlbumArtwork::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    queue_draw();
}

void AlbumArtwork::setArtwork(const std::optional<std::string>& url) {
    if (url == url_) return;
    url_ = url;
    texture_.reset();
    ticket_.reset();
    failed_ = false;
    asked_ = 0;
    startLoad();
    queue_draw();
}

void AlbumArtwork::startLoad() {
    if (!url_ || failed_ || texture_ || ticket_) return;
    if (!loader_) {
        failed_ = true;
        return;
    }
    const int side = look_.side > 0 ? look_.side : get_width();
    if (side <= 0) return;  // asked for once the size is known
    const int pixels = side * std::max(1, get_scale_factor());
    asked_ = pixels;
    ticket_ = loader_->load(*url_, pixels, pixels, [this](const Glib::RefPtr<Gdk::Texture>& texture) {
        ticket_.reset();
        texture_ = texture;
        failed_ = !texture;
        queue_draw();
    });
}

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
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // As wide as it is given: a tile's width comes from its place.
        minimum = natural = 0;
    } else {
        minimum = natural = for_size >= 0 ? for_size : sideWithoutWidth;
    }
}

void AlbumArtwork::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Widget::size_allocate_vfunc(width, height, baseline);
    if (!texture_ && !ticket_) startLoad();
}

void AlbumArtwork::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const float W = float(get_width()), H = float(get_height());
    if (W <= 0 || H <= 0) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, W, H);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, float(look_.radius));
    if (look_.shadow) {
        const GdkRGBA black{0, 0, 0, 0.25f};
        gtk_snapshot_append_outset_shadow(s, &rounded, &black, 0, 6, 0, 14 / 2.0f);
    }
    const GdkRGBA surface = palette_.surface.gdk();
    if (texture_) {
        gtk_snapshot_push_rounded_clip(s, &rounded);
        gtk_snapshot_append_color(s, &surface, &bounds);
        const double tw = texture_->get_width(), th = texture_->get_height();
        const double k = std::max(W / tw, H / th);
        graphene_rect_t r = GRAPHENE_RECT_INIT(float((W - tw * k) / 2), float((H - th * k) / 2), float(tw * k),
                                               float(th * k));
        gtk_snapshot_append_texture(s, texture_->gobj(), &r);
        gtk_snapshot_pop(s);
    } else {
        // The opaque card as one rounded fill (a border reaching its middle)
        // rather than a fill under a rounded clip: the same pixels, without
        // the clip to render. The glyph keeps a clip of its own, which the
        // toolkit drops when the glyph stands clear of the corners.
        const float half[4] = {H / 2, W / 2, H / 2, W / 2};
        const GdkRGBA fills[4] = {surface, surface, surface, surface};
        gtk_snapshot_append_border(s, &rounded, half, fills);
        gtk_snapshot_push_rounded_clip(s, &rounded);
        const auto& c = palette_.textSecondary;
        qx::QXSymbol::draw(*snapshot, *this, "music.note", qx::QXRect{0, 0, W, H}, look_.glyphSize,
                           qx::QXColor{c.r, c.g, c.b, look_.glyphAlpha});
        gtk_snapshot_pop(s);
    }
    if (look_.outline) {
        const float widths[4] = {1, 1, 1, 1};
        const GdkRGBA line = palette_.textSecondary.gdk(0.12);
        const GdkRGBA colors[4] = {line, line, line, line};
        gtk_snapshot_append_border(s, &rounded, widths, colors);
    }
}

}  // namespace orlen
