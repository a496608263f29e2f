#include "MusicViews/AlbumCover.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>

#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

AlbumCover::AlbumCover(Gtk::Widget& host, ArtworkLoader* loader, Look look)
    : host_(host), loader_(loader), look_(look), palette_(Palette::light()) {}

AlbumCover::~AlbumCover() = default;

void AlbumCover::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    host_.queue_draw();
}

void AlbumCover::setArtwork(const std::optional<std::string>& url) {
    if (url == url_) return;
    url_ = url;
    texture_.reset();
    ticket_.reset();
    failed_ = false;
    startLoad();
    host_.queue_draw();
}

int AlbumCover::side(int width) const {
    if (look_.side > 0) return look_.side;
    return width >= 0 ? width : sideWithoutWidth;
}

void AlbumCover::place(int width, int height) {
    width_ = width;
    height_ = height;
    if (!texture_ && !ticket_) startLoad();
}

void AlbumCover::startLoad() {
    if (!url_ || failed_ || texture_ || ticket_) return;
    if (!loader_) {
        failed_ = true;
        return;
    }
    const int side = look_.side > 0 ? look_.side : width_;
    if (side <= 0) return;  // asked for once the size is known
    const int pixels = side * std::max(1, host_.get_scale_factor());
    ticket_ = loader_->load(*url_, pixels, pixels, [this](const Glib::RefPtr<Gdk::Texture>& texture) {
        ticket_.reset();
        texture_ = texture;
        failed_ = !texture;
        host_.queue_draw();
    });
}

void AlbumCover::snapshot(const Glib::RefPtr<Gtk::Snapshot>& snapshot) const {
    GtkSnapshot* s = snapshot->gobj();
    const float W = float(width_), H = float(height_);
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
        const auto c = qx::QXRect{0, 0, W, H}.aspectFilled(texture_->get_width(), texture_->get_height());
        graphene_rect_t r = GRAPHENE_RECT_INIT(float(c.x), float(c.y), float(c.width), float(c.height));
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
        qx::QXSymbol::draw(*snapshot, host_, "music.note", qx::QXRect{0, 0, W, H}, look_.glyphSize,
                           qx::QXColor{c.r, c.g, c.b, look_.glyphAlpha});
        gtk_snapshot_pop(s);
    }
    if (look_.outline) {
        const float widths[4] = {1, 1, 1, 1};
        const GdkRGBA line = palette_.textSecondary.gdk(0.12);
        const GdkRGBA colors[4] = {line, line, line, line};
        // The software renderer composites a translucent outline through a
        // mask as large as the card, nearly all of it empty. On whole pixels
        // it is drawn as the outline clipped to the rounded rows at the top
        // and at the bottom (each mask only those rows) and the straight
        // columns between as plain fills, which the outline covers whole:
        // the same pixels.
        const float band = std::ceil(float(look_.radius));
        if (band >= 1 && 2 * band < H && W > 2 && onWholePixels()) {
            for (const auto& b : {GRAPHENE_RECT_INIT(0, 0, W, band), GRAPHENE_RECT_INIT(0, H - band, W, band)}) {
                gtk_snapshot_push_clip(s, &b);
                gtk_snapshot_append_border(s, &rounded, widths, colors);
                gtk_snapshot_pop(s);
            }
            for (const auto& b :
                 {GRAPHENE_RECT_INIT(0, band, 1, H - 2 * band), GRAPHENE_RECT_INIT(W - 1, band, 1, H - 2 * band)})
                gtk_snapshot_append_color(s, &line, &b);
        } else {
            gtk_snapshot_append_border(s, &rounded, widths, colors);
        }
    }
}

bool AlbumCover::onWholePixels() const {
    GtkWidget* host = const_cast<GtkWidget*>(host_.gobj());
    GtkNative* native = gtk_widget_get_native(host);
    graphene_point_t at;
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    return native && gtk_widget_compute_point(host, GTK_WIDGET(native), &origin, &at) && at.x == std::floor(at.x) &&
           at.y == std::floor(at.y);
}

}  // namespace orlen
