/*
 * Draws the sidebar's small parts: a section body that folds, a dot, a plate, the surrounding
 * chrome, and channel icons in full or reduced colour. A faded icon is first painted through a
 * colour matrix while an idle job makes a faded copy; the copy is stored on the source texture and
 * later paints use it directly. Both routes share saturationMatrix() and round to 8 bits, so the
 * switch between them should not show. The widgets that parent children by hand release them on
 * destroy, and again in the destructor if still attached.
 */
#include "RailView/RailPieces.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <gdk/gdkkeysyms.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/tooltip.h>

#include "Home/ChannelIcons.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

namespace {

}  // namespace

RailSectionBody::RailSectionBody() : Glib::ObjectBase("OrlenRailSectionBody") {
    // Only holds the section's rows; its role is fixed once its accessible object exists.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    // The rows are always allocated at full height, so without this clip they would spill out of a
    // partly folded body.
    set_overflow(Gtk::Overflow::HIDDEN);
    rows_.set_parent(*this);
    // A widget gives its children back before it goes, not after.
    signal_destroy().connect([this] {
        if (rows_.get_parent()) rows_.unparent();
    });
}

// Covers a body that goes without its destroy handler having run; the parent check makes the
// second release a no-op.
RailSectionBody::~RailSectionBody() {
    if (rows_.get_parent()) rows_.unparent();
}

void RailSectionBody::setOpenness(double amount) {
    // A spring may swing past its rest; the body neither folds over nor grows past its rows.
    amount = std::clamp(amount, 0.0, 1.0);
    // Compared after clamping, so a spring moving from 1.02 to 1.05 causes no new layout.
    if (amount == openness_) return;
    openness_ = amount;
    set_opacity(amount);
    queue_resize();
}

// The rows' height may depend on their width, so the body has to be asked for its height at a
// given width.
Gtk::SizeRequestMode RailSectionBody::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void RailSectionBody::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& mb,
                                    int& nb) const {
    rows_.measure(orientation, forSize, minimum, natural, mb, nb);
    mb = nb = -1;
    // Only the height is scaled, so folding never changes the width. Rows of 200 at openness 0.25
    // give 50 for both minimum and natural, which keeps a parent from holding the body open at the
    // rows' own minimum. When fully open, the rows' minimum and natural pass through unchanged.
    if (orientation == Gtk::Orientation::VERTICAL && openness_ < 1)
        minimum = natural = static_cast<int>(std::lround(natural * openness_));
}

void RailSectionBody::size_allocate_vfunc(int width, int, int) {
    // The rows keep their own height; the body's clip shows as much as it is open.
    int minimum = 0, natural = 0, mb = -1, nb = -1;
    rows_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, mb, nb);
    rows_.size_allocate(Gtk::Allocation(0, 0, width, natural), -1);
    // Emitted after the rows have their allocation, so listeners can read the new positions.
    laidOut.emit(*this);
}

namespace {

// Saturation as a colour matrix over the Rec. 709 luma weights.
graphene_matrix_t saturationMatrix(double saturation) {
    // Graphene multiplies a row vector by the matrix, so each column makes one output component.
    // Every column sums to 1, which leaves greys unchanged; saturation 1 gives the identity and 0
    // gives plain luma. At 0.6, pure red becomes about (0.685, 0.085, 0.085), or 175, 22, 22 in 8
    // bits.
    const float s = static_cast<float>(saturation), r = 0.2126f * (1 - s), g = 0.7152f * (1 - s),
                b = 0.0722f * (1 - s);
    const float m[16] = {r + s, r, r, 0, g, g + s, g, 0, b, b, b + s, 0, 0, 0, 0, 1};
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, m);
    return matrix;
}

// The colour an opaque pixel of `c` has after the matrix: the renderer reads it as 8-bit
// components, applies the matrix in single precision and rounds back to 8 bits.
RGB saturated(RGB c, double saturation) {
    const auto matrix = saturationMatrix(saturation);
    auto byte = [](double v) { return static_cast<float>(std::lround(std::clamp(v, 0.0, 1.0) * 255) / 255.0); };
    graphene_vec4_t pixel;
    graphene_vec4_init(&pixel, byte(c.r), byte(c.g), byte(c.b), 1);
    graphene_matrix_transform_vec4(&matrix, &pixel, &pixel);
    auto back = [](float v) { return std::roundf(std::clamp(v, 0.0f, 1.0f) * 255) / 255.0; };
    return RGB::components(back(graphene_vec4_get_x(&pixel)), back(graphene_vec4_get_y(&pixel)),
                           back(graphene_vec4_get_z(&pixel)));
}

}  // namespace

namespace {

// Three decimals make the key: 0.6 gives "orlen-faded-600", and 0.6001 shares that copy.
std::string fadedKey(double saturation) {
    return "orlen-faded-" + std::to_string(std::lround(std::clamp(saturation, 0.0, 1.0) * 1000));
}

// Returns a borrowed pointer that the source texture owns, or null; callers wrap it with an extra
// reference.
GdkTexture* keptFaded(GdkTexture* source, double saturation) {
    return static_cast<GdkTexture*>(g_object_get_data(G_OBJECT(source), fadedKey(saturation).c_str()));
}

}  // namespace

// Returns the kept copy or makes it on the spot, walking every pixel in the calling thread.
// `picture` must not be null.
Glib::RefPtr<Gdk::Texture> fadedPicture(const Glib::RefPtr<Gdk::Texture>& picture, double saturation) {
    GdkTexture* source = picture->gobj();
    if (auto* kept = keptFaded(source, saturation)) return Glib::wrap(kept, true);

    // The picture's pixels as the renderer reads them: 8-bit, premultiplied, in cairo's order.
    const int width = gdk_texture_get_width(source), height = gdk_texture_get_height(source);
    // Rows are packed without padding, so the loop below can treat the image as one run of pixels.
    // Widening before the multiplication keeps large sizes from overflowing int.
    const gsize stride = static_cast<gsize>(width) * 4;
    // Allocated with g_malloc because g_bytes_new_take later frees it with g_free.
    auto* pixels = static_cast<guint32*>(g_malloc(stride * static_cast<gsize>(height)));
    gdk_texture_download(source, reinterpret_cast<guchar*>(pixels), stride);
    // As the matrix does it: each pixel's colour without its alpha, through the matrix in
    // single precision (a row vector times the matrix, summed as the renderer's vector code
    // sums it), multiplied by its alpha again and rounded to 8 bits.
    float m[16];
    const auto matrix = saturationMatrix(saturation);
    graphene_matrix_to_float(&matrix, m);
    for (gsize i = 0, n = static_cast<gsize>(width) * static_cast<gsize>(height); i < n; ++i) {
        const guint32 p = pixels[i];
        const guint32 a = p >> 24;
        // A clear pixel is already all zero when premultiplied, and dividing by its alpha would be
        // a division by zero.
        if (a == 0) continue;
        const float alpha = static_cast<float>(a);
        // Dividing by alpha undoes the premultiplication: a component of 64 at alpha 128 is 0.5.
        const float r = static_cast<float>((p >> 16) & 0xFF) / alpha, g = static_cast<float>((p >> 8) & 0xFF) / alpha,
                    b = static_cast<float>(p & 0xFF) / alpha;
        auto byte = [alpha](float v) {
            // Scaling by alpha rather than 255 premultiplies again in the same step, and the clamp
            // keeps a component from exceeding its alpha. Red of 128 at alpha 128 and saturation
            // 0.6 becomes 0.685 × 128, rounded to 88.
            return static_cast<guint32>(std::lroundf(std::clamp(v, 0.0f, 1.0f) * alpha));
        };
        pixels[i] = (a << 24) | byte((r * m[0] + g * m[4]) + b * m[8]) << 16 |
                    byte((r * m[1] + g * m[5]) + b * m[9]) << 8 | byte((r * m[2] + g * m[6]) + b * m[10]);
    }
    GBytes* bytes = g_bytes_new_take(pixels, stride * static_cast<gsize>(height));
    GdkTexture* faded = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
    // The texture holds its own reference to the bytes, so this one can go.
    g_bytes_unref(bytes);
    // Kept with the picture: made again only for a new picture, and let go with it.
    g_object_set_data_full(G_OBJECT(source), fadedKey(saturation).c_str(), faded, g_object_unref);
    // The creating reference now belongs to the source, so the caller's wrapper takes another.
    return Glib::wrap(faded, true);
}

// Never does the pixel work, which makes it fit for use while painting; an empty result means no
// copy exists yet.
Glib::RefPtr<Gdk::Texture> fadedPictureIfMade(const Glib::RefPtr<Gdk::Texture>& picture, double saturation) {
    if (auto* kept = keptFaded(picture->gobj(), saturation)) return Glib::wrap(kept, true);
    return {};
}

// Queues at most one job for each picture and saturation key. The mark is set before the job is
// queued and is not cleared, so repeated paints before the job runs add nothing.
void fadePictureWhenIdle(const Glib::RefPtr<Gdk::Texture>& picture, double saturation) {
    GdkTexture* source = picture->gobj();
    const std::string asked = fadedKey(saturation) + "-asked";
    if (keptFaded(source, saturation) || g_object_get_data(G_OBJECT(source), asked.c_str())) return;
    g_object_set_data(G_OBJECT(source), asked.c_str(), GINT_TO_POINTER(1));
    // The job holds its own reference to the source, so the picture survives until the job has run
    // even if everyone else drops it.
    struct Job {
        GdkTexture* source;
        double saturation;
    };
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            // The result is thrown away on purpose: what matters is the copy this call stores on
            // the source.
            fadedPicture(Glib::wrap(job->source, true), job->saturation);
            return G_SOURCE_REMOVE;
        },
        new Job{GDK_TEXTURE(g_object_ref(source)), saturation},
        [](gpointer data) {
            // GLib calls this once the source is removed, whether or not the job ran, so the
            // reference and the job are released exactly once.
            auto* job = static_cast<Job*>(data);
            g_object_unref(job->source);
            delete job;
        });
}

// The caller must balance this with gtk_snapshot_pop() after drawing what is to be faded.
void pushSaturation(GtkSnapshot* snapshot, double saturation) {
    const auto matrix = saturationMatrix(saturation);
    graphene_vec4_t offset;
    graphene_vec4_init(&offset, 0, 0, 0, 0);
    gtk_snapshot_push_color_matrix(snapshot, &matrix, &offset);
}

// Takes the first route that applies: full colour, no usable picture, kept copy, or the matrix
// with a copy requested for later paints.
void paintChannelIcon(GtkSnapshot* snapshot, const ChannelIcons& icons, const Channel& channel, double size,
                      double radius, double saturation) {
    if (saturation >= 1) {
        ChannelIconView::paint(snapshot, icons, channel, size, radius, RGB(channel.brandHex));
        return;
    }
    const auto picture = icons.icon(channel);
    if (!picture || picture->get_width() <= 0 || picture->get_height() <= 0) {
        // No matrix is pushed on this route, so the brand colour is desaturated by hand, with the
        // same rounding the renderer would give.
        ChannelIconView::paint(snapshot, Glib::RefPtr<Gdk::Texture>(), saturated(RGB(channel.brandHex), saturation),
                               size, radius);
        return;
    }
    if (auto faded = fadedPictureIfMade(picture, saturation)) {
        ChannelIconView::paint(snapshot, faded, RGB(channel.brandHex), size, radius);
        return;
    }
    // Not faded yet: through the matrix this once, and the copy is made when the loop is idle.
    pushSaturation(snapshot, saturation);
    ChannelIconView::paint(snapshot, picture, RGB(channel.brandHex), size, radius);
    gtk_snapshot_pop(snapshot);
    fadePictureWhenIdle(picture, saturation);
}

void paintStripChannel(Gtk::Snapshot& snapshot, double width, double height, const ChannelIcons& icons,
                       const Channel& channel, double size, double radius, bool signedIn, RGB dot, RGB check) {
    GtkSnapshot* s = snapshot.gobj();
    const double w = width, h = height;
    // The shift applies to the icon only; restoring it lets the dot be placed from the corner of
    // the whole place. For a width of 44 and a size of 29, the icon starts at 7, the floor of 7.5.
    gtk_snapshot_save(s);
    // Centred in the place, whole points from its corner.
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(std::floor((w - size) / 2)),
                                              static_cast<float>(std::floor((h - size) / 2)));
    gtk_snapshot_translate(s, &at);
    paintChannelIcon(s, icons, channel, size, radius, signedIn ? 1 : 0.6);
    gtk_snapshot_restore(s);
    // A signed-out channel shows a faded icon and no dot.
    if (!signedIn) return;
    // The 12-point dot at the place's lower trailing corner, 1 point in.
    constexpr double d = 12;
    // In a 44 by 44 place the dot starts at 31 and ends at 43 on both axes.
    const double x = w - 1 - d, y = h - 1 - d;
    graphene_rect_t box = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), d, d);
    GskRoundedRect circle;
    gsk_rounded_rect_init_from_rect(&circle, &box, d / 2);
    // Clipping to the circle and filling its box yields a filled disc.
    gtk_snapshot_push_rounded_clip(s, &circle);
    GdkRGBA c = dot.gdk(1);
    gtk_snapshot_append_color(s, &c, &box);
    gtk_snapshot_pop(s);
    constexpr double k = 7;
    // Rounded down to whole points: (12 − 7) / 2 is 2.5, so the mark sits 2 points in from the
    // dot's left and top.
    const double cx = x + std::floor((d - k) / 2), cy = y + std::floor((d - k) / 2);
    qx::QXSymbol::draw(snapshot, "checkmark", qx::QXRect{cx, cy, k, k}, k, qx::QXColor{check.r, check.g, check.b, 1});
}

// Keypad and ISO variants have key values of their own, so each must be listed to act like Return
// or space.
bool pressesButton(guint key) {
    switch (key) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            return true;
        default:
            return false;
    }
}

void accessibleLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// Empty text leaves the widget untouched. Meant to be called once per widget: a later call adds a
// handler instead of replacing the first, which already answers the query by returning true.
void askedTooltip(Gtk::Widget& widget, std::string text) {
    if (text.empty()) return;
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(),
                                   -1);
    widget.set_has_tooltip(true);
    widget.signal_query_tooltip().connect(
        [text = std::move(text)](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            tooltip->set_text(text);
            return true;
        },
        false);
}

RailDot::RailDot(double size, RGB color) : Glib::ObjectBase("OrlenRailDot"), size_(size), color_(color) {
    // Decoration: the row it sits in says what it means.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::CENTER);
}

void RailDot::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& mb, int& nb) const {
    // The same fixed size on both axes, with any fraction dropped. Together with the centre
    // alignment this keeps the dot round instead of stretched.
    minimum = natural = static_cast<int>(size_);
    mb = nb = -1;
}

void RailDot::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float d = static_cast<float>(size_);
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, d, d);
    GskRoundedRect circle;
    gsk_rounded_rect_init_from_rect(&circle, &box, d / 2);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &circle);
    GdkRGBA c = color_.gdk(1);
    gtk_snapshot_append_color(snapshot->gobj(), &c, &box);
    gtk_snapshot_pop(snapshot->gobj());
}

// The given size is a minimum, not a cap; the bin layout hands the child the whole plate. Without
// a ring no outline is drawn.
RailPlate::RailPlate(int width, int height, double radius, GdkRGBA fill, std::optional<GdkRGBA> ring)
    : Glib::ObjectBase("OrlenRailPlate"), radius_(radius), fill_(fill), ring_(ring) {
    set_layout_manager(Gtk::BinLayout::create());
    set_size_request(width, height);
    // A widget gives its child back before it goes, not after.
    signal_destroy().connect([this] {
        if (child_ && child_->get_parent()) child_->unparent();
        child_ = nullptr;
    });
}

RailPlate::~RailPlate() {
    if (child_ && child_->get_parent()) child_->unparent();
}

// The previous child is detached first. The new one must not have a parent yet, as set_parent()
// requires.
void RailPlate::setChild(Gtk::Widget& child) {
    if (child_ && child_->get_parent()) child_->unparent();
    child_ = &child;
    child.set_parent(*this);
}

void RailPlate::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    graphene_rect_t box =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &box, static_cast<float>(radius_));
    gtk_snapshot_push_rounded_clip(s, &shape);
    gtk_snapshot_append_color(s, &fill_, &box);
    gtk_snapshot_pop(s);
    // A spread of 1 with no blur makes the inset shadow a crisp one-point line inside the edge.
    if (ring_) gtk_snapshot_append_inset_shadow(s, &shape, &*ring_, 0, 0, 1, 0);
    // The base class draws the child, so this call comes last to put it above fill and ring.
    Gtk::Widget::snapshot_vfunc(snapshot);
}

// Paints from back to front: shadow, fill, content, border. The content is clipped to the shape,
// and the callback must pop whatever it pushes, or the pop after it would close the wrong layer.
void RailChrome::paint(Gtk::Widget& body, const Palette& palette, const Glib::RefPtr<Gtk::Snapshot>& snapshot,
                       const std::function<void()>& content) const {
    GtkSnapshot* s = snapshot->gobj();
    graphene_rect_t box =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(body.get_width()), static_cast<float>(body.get_height()));
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &box, rounded ? 18.f : 0.f);
    // Drawn before the clip is pushed, since the shadow lies outside the shape and would be cut
    // away. It falls 8 points down with a blur of 22.
    if (floating || rounded) {
        GdkRGBA shadow{0, 0, 0, 0.45f};
        gtk_snapshot_append_outset_shadow(s, &shape, &shadow, 0, 8, 0, 22);
    }
    gtk_snapshot_push_rounded_clip(s, &shape);
    GdkRGBA fill = palette.surface.gdk(floating ? 0.97 : 1.0);
    gtk_snapshot_append_color(s, &fill, &box);
    content();
    gtk_snapshot_pop(s);
    // Added after the clip is popped so that the content cannot cover the line.
    if (rounded) {
        const float widths[4] = {1, 1, 1, 1};
        GdkRGBA c = palette.textSecondary.gdk(0.18);
        const GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    }
}

}  // namespace orlen
