/*
 * Draws an artwork tile with rounded corners and, over it, an optional progress bar, check mark
 * and count. setArtwork and each size allocation lead to startLoad, which asks the loader for a
 * picture at the tile's size in device pixels, one load at a time. The loader's callback stores
 * the texture and queues a redraw. snapshot_vfunc then draws the texture as it is when its size
 * fits, scales and clips it when it does not, or shows a plain card with a glyph.
 */
#include "Library/ArtworkBlock.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include "MediaShell/RoundedPicture.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

namespace {
constexpr double glyphSize = 26;
constexpr double badgeInset = 6;
constexpr double checkSize = 15;

void fill(GtkSnapshot* s, const RGB& c, double x, double y, double w, double h) {
    GdkRGBA color = c.gdk();
    graphene_rect_t r = GRAPHENE_RECT_INIT(float(x), float(y), float(w), float(h));
    gtk_snapshot_append_color(s, &color, &r);
}

// The clip gives the flat colour its round corners; each push needs its pop, or later drawing
// would be clipped too.
void roundedFill(GtkSnapshot* s, GdkRGBA color, double x, double y, double w, double h, double r) {
    GskRoundedRect rect;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(x), float(y), float(w), float(h));
    gsk_rounded_rect_init_from_rect(&rect, &bounds, float(r));
    gtk_snapshot_push_rounded_clip(s, &rect);
    gtk_snapshot_append_color(s, &color, &bounds);
    gtk_snapshot_pop(s);
}
}  // namespace

ArtworkBlock::ArtworkBlock(ArtworkLoader* loader)
    : Glib::ObjectBase("OrlenArtworkBlock"), loader_(loader), palette_(Palette::light()) {
    // The artwork and its progress bar: the tile's label says the title and how far it is watched.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    // The corners are rounded in the picture itself or by a clip in snapshot_vfunc, so the widget
    // needs no clip of its own.
    set_overflow(Gtk::Overflow::VISIBLE);
}

// The share is held between 0 and 1, and the result is at least 2, so a title just begun still
// shows: at width 168, 0.5 gives 84, 0.005 gives 2 and 1.7 gives 168.
double ArtworkBlock::fillWidth(double width, double share) { return std::max(2.0, width * std::clamp(share, 0.0, 1.0)); }

void ArtworkBlock::setLook(Look look, const Palette& palette) {
    if (look == look_ && palette == palette_) return;
    // Compared before look_ is overwritten. Only the ratio affects the measured size; other
    // changes need just a redraw.
    bool resize = look.ratio != look_.ratio;
    look_ = std::move(look);
    palette_ = palette;
    if (resize) queue_resize();
    queue_draw();
}

void ArtworkBlock::setArtwork(const std::optional<std::string>& url) {
    // The same address is left alone while it has a picture, a load or a failure behind it. A
    // failed picture is therefore not asked for again until the address changes.
    if (url == url_ && (texture_ || ticket_ || failed_)) return;
    url_ = url;
    ticket_.reset();
    texture_.reset();
    // Forgets the size of the last request, which belonged to the former picture.
    askedWidth_ = askedHeight_ = 0;
    failed_ = false;
    // A tile without a size cannot say how many pixels it needs; its first allocation starts the
    // load instead.
    if (get_width() > 0) startLoad();
    queue_draw();
}

// Can be called at any time: it returns when there is no address, a load is under way, the last
// one failed or the texture was already requested at this size.
void ArtworkBlock::startLoad() {
    if (!url_ || !loader_ || ticket_ || failed_) return;
    const int scale = std::max(1, get_scale_factor());
    const int w = get_width() * scale, h = get_height() * scale;
    if (w <= 0 || h <= 0) return;
    // A block of a new size asks again, and shows what it has until the new one comes.
    if (texture_ && w == askedWidth_ && h == askedHeight_) return;
    // Stored before the call, because the callback may run inside it and calls startLoad again;
    // the matching size is what ends that second call.
    askedWidth_ = w;
    askedHeight_ = h;
    // A kept texture arrives during the call, before any ticket is given.
    ticket_ = loader_->loadRounded(*url_, w, h, radius * scale, [this](const Glib::RefPtr<Gdk::Texture>& texture) {
        ticket_.reset();  // done: the loader has let go of this load
        // An empty answer keeps the older texture, and the load counts as failed only if there is
        // none to show.
        if (texture) texture_ = texture;
        failed_ = !texture_;
        queue_draw();
        startLoad();  // the block may have changed size while it waited
    });
}

// False as well while the widget is not inside a window, since there is no renderer to ask then.
bool ArtworkBlock::drawsWithCairo() const {
    GtkNative* native = gtk_widget_get_native(const_cast<GtkWidget*>(gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

Gtk::SizeRequestMode ArtworkBlock::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void ArtworkBlock::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                 int& minimum_baseline, int& natural_baseline) const {
    // -1 tells GTK that the tile has no baseline.
    minimum_baseline = natural_baseline = -1;
    // The ratio is width over height; zero or less falls back to 2:3.
    const double ratio = look_.ratio > 0 ? look_.ratio : 2.0 / 3.0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The small minimum lets a layout shrink the tile, while the natural width follows the
        // height: 252 gives 168.
        minimum = 1;
        natural = for_size > 0 ? int(std::lround(for_size * ratio)) : 168;
    } else {
        minimum = natural = heightFor(for_size);
    }
}

// With the fallback ratio, width 168 gives 168 / (2/3) = 252. A width of zero or less, as GTK's -1
// for "not known", is measured as 168.
int ArtworkBlock::heightFor(int width) const {
    const double ratio = look_.ratio > 0 ? look_.ratio : 2.0 / 3.0;
    return int(std::lround((width > 0 ? width : 168) / ratio));
}

void ArtworkBlock::size_allocate_vfunc(int, int, int) { startLoad(); }

void ArtworkBlock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const double W = get_width(), H = get_height();
    if (W <= 0 || H <= 0) return;

    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(W), float(H));
    // The picture or the card with its corners already rounded, drawn unclipped.
    const int scale = std::max(1, get_scale_factor());
    // Computed the same way as in startLoad, so a picture loaded for this size matches exactly:
    // 168 by 252 at scale 2 is 336 by 504.
    const int pw = int(W) * scale, ph = int(H) * scale;
    Glib::RefPtr<Gdk::Texture> drawn;
    // A texture of another size matches neither branch; drawn stays empty and the clipped path
    // below scales it until the new one arrives.
    if (!texture_)
        drawn = RoundedPicture::card(pw, ph, radius * scale, palette_.surface);
    else if (texture_->get_width() == pw && texture_->get_height() == ph)
        drawn = texture_;  // rounded by the loader at this size
    cairo_surface_t* surface = drawn && drawsWithCairo() ? RoundedPicture::surfaceOf(drawn) : nullptr;
    if (surface) {
        // The cairo renderer paints the picture's own pixels (a texture node
        // would be copied out of the texture at every frame).
        cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
        // The surface is in device pixels and the snapshot in logical ones, so the scale is taken
        // out again.
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        // At scale 1 each pixel lands on one pixel, so no smoothing is needed.
        if (scale == 1) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        // gtk_snapshot_append_cairo hands over a context that the caller must release; that also
        // ends the drawing.
        cairo_destroy(cr);
    } else if (drawn) {
        gtk_snapshot_append_texture(s, drawn->gobj(), &bounds);
    } else {
        // A picture that has to be scaled to cover the block is clipped as drawn.
        GskRoundedRect clip;
        gsk_rounded_rect_init_from_rect(&clip, &bounds, float(radius));
        gtk_snapshot_push_rounded_clip(s, &clip);
        // The surface colour lies under the picture and shows through where it is transparent.
        fill(s, palette_.surface, 0, 0, W, H);
        if (texture_) {
            const auto c = qx::QXRect{0, 0, W, H}.aspectFilled(texture_->get_width(), texture_->get_height());
            graphene_rect_t r = GRAPHENE_RECT_INIT(float(c.x), float(c.y), float(c.width), float(c.height));
            gtk_snapshot_append_texture(s, texture_->gobj(), &r);
        }
        gtk_snapshot_pop(s);
    }
    if (!texture_) {
        const auto& c = palette_.textSecondary;
        qx::QXSymbol::draw(*snapshot, look_.glyph, qx::QXRect{0, 0, W, H}, glyphSize, qx::QXColor{c.r, c.g, c.b, 1});
    }

    // The overlays stand over the clip.
    if (look_.bar) {
        // The track spans the full width along the bottom edge, and the fill is painted over its
        // left part.
        fill(s, palette_.progressTrack, 0, H - barHeight, W, barHeight);
        fill(s, palette_.progressFill, 0, H - barHeight, fillWidth(W, *look_.bar), barHeight);
    }
    if (look_.check) {
        const double x = W - badgeInset - checkSize, y = badgeInset;
        roundedFill(s, palette_.progressTrack.gdk(), x, y, checkSize, checkSize, checkSize / 2);
        const auto& c = palette_.progressFill;
        qx::QXSymbol::draw(*snapshot, "checkmark", qx::QXRect{x, y, checkSize, checkSize}, checkSize * 0.7,
                           qx::QXColor{c.r, c.g, c.b, 1});
    }
    if (!look_.count.empty()) {
        auto layout = create_pango_layout(look_.count);
        Pango::FontDescription font("Sans Semibold");
        // An absolute size is in pixels, so the text does not grow with the font resolution
        // setting.
        font.set_absolute_size(11 * PANGO_SCALE);
        layout->set_font_description(font);
        int tw = 0, th = 0;
        layout->get_pixel_size(tw, th);
        // The badge fits its text and grows to the left from a fixed right edge: text of 20 by 13
        // in a tile 168 wide gives a badge of 32 by 17 at x = 130.
        const double w = tw + 12, h = th + 4, x = W - badgeInset - w, y = badgeInset;
        roundedFill(s, GdkRGBA{0, 0, 0, 0.72f}, x, y, w, h, 5);
        graphene_point_t at = GRAPHENE_POINT_INIT(float(x + 6), float(y + 2));
        gtk_snapshot_save(s);
        // A layout is drawn at the origin, so the origin is moved to the text's place; save and
        // restore keep that move from later drawing.
        gtk_snapshot_translate(s, &at);
        GdkRGBA white{1, 1, 1, 1};
        gtk_snapshot_append_layout(s, layout->gobj(), &white);
        gtk_snapshot_restore(s);
    }
}

}  // namespace orlen
