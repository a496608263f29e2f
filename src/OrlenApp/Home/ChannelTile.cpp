#include "Home/ChannelTile.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "Platform/AnonymousMapping.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXText.hpp"

namespace orlen {

namespace {

using qx::QXColor;
using qx::QXRect;

GdkRGBA gdk(const RGB& c, double opacity) {
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(opacity)};
}

graphene_rect_t grect(const QXRect& r) {
    return GRAPHENE_RECT_INIT(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                              static_cast<float>(r.height));
}


const double luma[3] = {0.2126, 0.7152, 0.0722};

// A plain colour desaturated toward the Rec. 709 luma: for flat colours the
// same as filtering the drawn pixels, at no cost per pixel.
RGB desaturate(const RGB& c, double amount) {
    double y = luma[0] * c.r + luma[1] * c.g + luma[2] * c.b;
    return RGB::components(y + (c.r - y) * amount, y + (c.g - y) * amount, y + (c.b - y) * amount);
}

// The same filter over drawn pictures, alpha untouched.
void pushSaturation(GtkSnapshot* s, double amount) {
    float m[16] = {0};
    // Row i holds what input channel i gives each output channel.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i * 4 + j] = static_cast<float>((1 - amount) * luma[i] + (i == j ? amount : 0));
    m[15] = 1;
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, m);
    graphene_vec4_t offset;
    graphene_vec4_init(&offset, 0, 0, 0, 0);
    gtk_snapshot_push_color_matrix(s, &matrix, &offset);
}

// A picture, desaturated unless `saturation` is 1.
void appendTexture(GtkSnapshot* s, GdkTexture* texture, const graphene_rect_t& r, double saturation) {
    if (saturation < 1) pushSaturation(s, saturation);
    gtk_snapshot_append_texture(s, texture, &r);
    if (saturation < 1) gtk_snapshot_pop(s);
}

// A picture filling `frame` edge to edge (the excess cut off), clipped to the card.
void aspectFill(GtkSnapshot* s, const Glib::RefPtr<Gdk::Texture>& texture, const QXRect& frame, double saturation) {
    double tw = texture->get_width(), th = texture->get_height();
    if (tw <= 0 || th <= 0) return;
    const QXRect drawn = frame.aspectFilled(tw, th);
    graphene_rect_t bounds = grect(frame);
    gtk_snapshot_push_clip(s, &bounds);
    appendTexture(s, texture->gobj(), grect(drawn), saturation);
    gtk_snapshot_pop(s);
}

// The channel's name centred on the card: one line, shrinking to 60 % before
// it is cut, white with a soft shadow.
void nameLabel(Gtk::Snapshot& snap, const std::string& name, const QXRect& frame, double size, double shadowOpacity,
               double shadowRadius) {
    const double padding = 14, minimumScale = 0.6;
    double room = std::max(1.0, frame.width - 2 * padding);
    // Laid out once per name, size and room: every frame draws the same text.
    using Key = std::tuple<std::string, double, double>;
    static std::map<Key, std::pair<Glib::RefPtr<Pango::Layout>, qx::QXTextSize>> laidOut;
    Key key{name, size, room};
    auto found = laidOut.find(key);
    if (found == laidOut.end()) {
        if (laidOut.size() > 512) laidOut.clear();
        qx::QXFont font{size, 800};
        auto probe = qx::QXText::layout(name, font);
        double natural = qx::QXText::measure(probe).width;
        if (natural > room) font.size = std::max(size * minimumScale, size * room / natural);
        auto layout = qx::QXText::layout(name, font, room, qx::QXTextAlign::center);
        found = laidOut.emplace(key, std::make_pair(layout, qx::QXText::measure(layout))).first;
    }
    const auto& [layout, ts] = found->second;
    // The shadow's radius is given as the blur's reach; the renderer's blur radius is twice that.
    qx::QXPaint::shadowed(snap, QXColor{0, 0, 0, shadowOpacity}, 0, 2, 2 * shadowRadius, [&](Gtk::Snapshot& own) {
        qx::QXPaint::text(own, layout, {frame.x + padding, frame.midY() - ts.height / 2}, QXColor{1, 1, 1, 1});
    });
}

// The seal with a check cut out of it, drawn once at three times its size.
// A picture rather than a cairo drawing, because the tile is drawn scaled
// (hover, lift, pop-out) and the toolkit places cairo drawings wrongly under a
// scale with an offset.
GdkTexture* sealPicture() {
    static GdkTexture* picture = [] {
        const int side = 54;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(surface);
        double cx = side / 2.0, cy = side / 2.0, outer = side / 2.0 - 2, inner = outer * 0.86;
        const int bumps = 12;
        for (int i = 0; i <= bumps * 2; ++i) {
            double a = std::numbers::pi * i / bumps - std::numbers::pi / 2;
            double r = i % 2 ? inner : outer;
            if (i == 0)
                cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
            else
                cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        }
        cairo_close_path(cr);
        const RGB& gold = ChannelTile::sealColor;
        cairo_set_source_rgb(cr, gold.r, gold.g, gold.b);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_width(cr, outer * 0.12);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_set_line_width(cr, outer * 0.22);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, cx - outer * 0.38, cy + outer * 0.02);
        cairo_line_to(cr, cx - outer * 0.1, cy + outer * 0.3);
        cairo_line_to(cr, cx + outer * 0.4, cy - outer * 0.28);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        int stride = cairo_image_surface_get_stride(surface);
        GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride * side));
        GdkTexture* texture = gdk_memory_texture_new(side, side, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
        g_bytes_unref(bytes);
        cairo_surface_destroy(surface);
        return texture;
    }();
    return picture;
}

void seal(Gtk::Snapshot& snap, const QXRect& box) {
    qx::QXPaint::shadowed(snap, QXColor{0, 0, 0, 0.5}, 0, 1, 2 * 3, [&](Gtk::Snapshot& own) {
        graphene_rect_t bounds = grect(box);
        gtk_snapshot_append_texture(own.gobj(), sealPicture(), &bounds);
    });
}

// Drawings kept as pictures: a tile's card and shadows look the same frame
// after frame, and redrawing their blurs and text every frame is what costs.
// Each is kept as a cairo drawing node holding its pixels, `pixelScale` pixels
// per point, which every renderer shows without converting it again.
struct KeptPicture {
    GskRenderNode* node = nullptr;
    double pixelScale = 1;
    // The pictures drawn into it, held so their addresses (part of the key) stay theirs.
    ChannelPictures sources;
    std::size_t bytes = 0;
    std::uint64_t lastUse = 0;
    KeptPicture() = default;
    KeptPicture(GskRenderNode* n, double scale) : node(n), pixelScale(scale) {}
    KeptPicture(const KeptPicture& o)
        : node(o.node ? gsk_render_node_ref(o.node) : nullptr),
          pixelScale(o.pixelScale),
          sources(o.sources),
          bytes(o.bytes),
          lastUse(o.lastUse) {}
    KeptPicture& operator=(const KeptPicture&) = delete;
    ~KeptPicture() {
        if (node) gsk_render_node_unref(node);
    }
};

std::map<std::string, KeptPicture>& keptPictures() {
    static std::map<std::string, KeptPicture> pictures;
    return pictures;
}

// At most this many bytes of kept pixels; past it the least recently shown
// pictures go until a quarter of the room is free again.
constexpr std::size_t keptBudget = 96u << 20;
std::uint64_t useClock = 0;

// Counts the times kept pictures were dropped: a tile that prepared its
// pictures before a higher count looks again.
std::uint64_t forgetCount = 0;

// The views on screen now that draw from the kept pictures, and the drop
// that waits while none is.
int pictureViews = 0;
MainQueue::Timer unseenDrop;

std::size_t keptBytes(const std::map<std::string, KeptPicture>& pictures) {
    std::size_t total = 0;
    for (const auto& [key, p] : pictures) total += p.bytes;
    return total;
}

void makeRoom(std::map<std::string, KeptPicture>& pictures, std::size_t needed) {
    std::size_t total = needed + keptBytes(pictures);
    if (total <= keptBudget) return;
    ++forgetCount;
    std::vector<std::pair<std::uint64_t, std::string>> byAge;
    for (const auto& [key, p] : pictures) byAge.emplace_back(p.lastUse, key);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [use, key] : byAge) {
        if (total <= keptBudget / 4 * 3) break;
        total -= pictures[key].bytes;
        pictures.erase(key);
    }
}

std::size_t pictureBytes(const QXRect& area, double pixelScale) {
    return static_cast<std::size_t>(std::ceil(area.width * pixelScale)) *
           static_cast<std::size_t>(std::ceil(area.height * pixelScale)) * 4;
}

// A kept picture's pixels live in a mapping of their own rather than in the
// heap: a whole home screen of pictures made between frames would otherwise
// fill the heap room a frame's image has just freed, and the next large frame
// (the first drop or scroll after the tiles appear) would fault in fresh
// memory for its image, page by page, at tens of milliseconds. The mapping
// goes with the image.
const cairo_user_data_key_t mappingKey{}, keptImageKey{};

void destroyImage(void* image) { cairo_surface_destroy(static_cast<cairo_surface_t*>(image)); }

cairo_surface_t* mappedImage(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (width <= 0 || height <= 0 || stride <= 0) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    auto* mapping = new AnonymousMapping(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(mapping->data(), CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_set_user_data(image, &mappingKey, mapping,
                                    [](void* m) { delete static_cast<AnonymousMapping*>(m); }) != CAIRO_STATUS_SUCCESS) {
        // A surface in error holds nothing: an empty image draws nothing.
        cairo_surface_destroy(image);
        delete mapping;
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    }
    return image;
}

// The kept picture under `key`, drawn by `draw` over `area` (in points) first
// if there is none.
const KeptPicture& keptPicture(const std::string& key, const QXRect& area, double pixelScale,
                               const std::function<void(Gtk::Snapshot&)>& draw, const ChannelPictures& sources = {}) {
    auto& pictures = keptPictures();
    auto found = pictures.find(key);
    if (found != pictures.end()) {
        found->second.lastUse = ++useClock;
        return found->second;
    }
    GtkSnapshot* snap = gtk_snapshot_new();
    {
        auto wrapped = std::dynamic_pointer_cast<Gtk::Snapshot>(Glib::wrap(snap, true));
        graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(-area.x), static_cast<float>(-area.y));
        gtk_snapshot_translate(snap, &origin);
        if (wrapped) draw(*wrapped);
    }
    GskRenderNode* content = gtk_snapshot_free_to_node(snap);
    // The node's bounds are in pixels; it is shown scaled down by pixelScale.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(std::ceil(area.width * pixelScale)),
                                                static_cast<float>(std::ceil(area.height * pixelScale)));
    // Rasterised once here; the node then only records the pixels.
    cairo_surface_t* pixels =
        mappedImage(static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
    if (content) {
        cairo_t* raster = cairo_create(pixels);
        cairo_scale(raster, pixelScale, pixelScale);
        gsk_render_node_draw(content, raster);
        cairo_destroy(raster);
        gsk_render_node_unref(content);
    }
    cairo_surface_flush(pixels);
    GskRenderNode* node = gsk_cairo_node_new(&bounds);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The node's recording refers to the image rather than a copy for as long
    // as the image lives unchanged: it lives as long as the recording.
    if (cairo_surface_t* recording = gsk_cairo_node_get_surface(node);
        recording && cairo_surface_set_user_data(recording, &keptImageKey, pixels, destroyImage) == CAIRO_STATUS_SUCCESS)
        pixels = nullptr;
    if (pixels) cairo_surface_destroy(pixels);
    KeptPicture kept(node, pixelScale);
    kept.sources = sources;
    kept.bytes = pictureBytes(area, pixelScale);
    kept.lastUse = ++useClock;
    makeRoom(pictures, kept.bytes);
    return pictures.emplace(key, kept).first->second;
}

void appendPicture(GtkSnapshot* s, const KeptPicture& picture, const QXRect& area) {
    if (!picture.node) return;
    gtk_snapshot_save(s);
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(area.x), static_cast<float>(area.y));
    gtk_snapshot_translate(s, &at);
    gtk_snapshot_scale(s, static_cast<float>(1 / picture.pixelScale), static_cast<float>(1 / picture.pixelScale));
    gtk_snapshot_append_node(s, picture.node);
    gtk_snapshot_restore(s);
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string pointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// A card's shadow as a kept picture: keyed by everything but the place (tiles
// of one size share one picture), over `local`, relative to the card's corner.
struct ShadowPicture {
    std::string key;
    QXRect local;
    double opacity, radius, dy, width, height;

    ShadowPicture(const QXRect& frame, double opacity, double radius, double dy, double pixelScale)
        : opacity(opacity), radius(radius), dy(dy), width(frame.width), height(frame.height) {
        // The renderer's blur reaches about 0.94 of its radius past the edge.
        const double margin = 2 * radius + 2;
        local = {-margin, -margin, frame.width + 2 * margin, frame.height + 2 * margin + std::abs(dy)};
        key = "shadow " + number(frame.width) + "x" + number(frame.height) + " " + number(opacity) + " " +
              number(radius) + " " + number(dy) + " @" + number(pixelScale);
    }
    void draw(Gtk::Snapshot& s) const {
        qx::QXPaint::outsetShadow(s, {0, 0, width, height}, ChannelTile::cornerRadius, {0, 0, 0, opacity}, 0, dy,
                                  2 * radius);
    }
};

// Everything that changes a card's pixels.
std::string cardKey(const Channel& channel, bool signedIn, const QXRect& frame, double pixelScale,
                    const ChannelPictures& pictures) {
    return "card " + channel.id + "\n" + channel.name + "\n" + std::to_string(channel.brandHex) +
           (signedIn ? " in " : " out ") + number(frame.width) + "x" + number(frame.height) + " @" +
           number(pixelScale) + " " + pointerText(pictures.tvArtwork.get()) + " " +
           pointerText(pictures.background.get()) + " " + pointerText(pictures.icon.get()) + " " +
           (pictures.groundColor ? pictures.groundColor->cssHex() : std::string("-"));
}

// The resting shadow's depth at full opacity (the hover deepens it).
constexpr double restingShadowOpacity = 0.18, shadowRadius = 8, shadowDrop = 4;

}  // namespace

void ChannelTile::paintShadow(Gtk::Snapshot& snap, const QXRect& frame, double opacity, double radius, double dy,
                              double pixelScale) {
    if (frame.empty() || opacity <= 0) return;
    const ShadowPicture shadow(frame, opacity, radius, dy, pixelScale);
    const auto& picture =
        keptPicture(shadow.key, shadow.local, pixelScale, [&](Gtk::Snapshot& s) { shadow.draw(s); });
    appendPicture(snap.gobj(), picture,
                  {frame.x + shadow.local.x, frame.y + shadow.local.y, shadow.local.width, shadow.local.height});
}

bool ChannelTile::prepare() {
    const QXRect frame = fit(get_width(), get_height());
    const Prepared now{frame.width, frame.height, static_cast<double>(get_scale_factor()), forgetCount};
    if (prepared_ == now) return false;
    prepared_ = now;
    if (frame.empty()) return false;
    auto& pictures = keptPictures();
    std::size_t room = keptBudget / 4 * 3;
    std::size_t used = keptBytes(pictures);
    // Drawn only into free room: preparing never pushes out a picture on show.
    auto make = [&](const std::string& key, const QXRect& area, const std::function<void(Gtk::Snapshot&)>& draw,
                    const ChannelPictures& sources) {
        if (pictures.count(key)) return false;
        const std::size_t bytes = pictureBytes(area, now.pixelScale);
        if (used + bytes > room) return false;
        keptPicture(key, area, now.pixelScale, draw, sources);
        used += bytes;
        return true;
    };
    const double opacity = signedIn_ ? 1 : signedOutOpacity;
    const ShadowPicture shadow({0, 0, frame.width, frame.height}, restingShadowOpacity * opacity, shadowRadius,
                               shadowDrop, now.pixelScale);
    bool drew = make(shadow.key, shadow.local, [&](Gtk::Snapshot& s) { shadow.draw(s); }, {});
    const ChannelPictures sources = this->pictures();
    const QXRect local{0, 0, frame.width, frame.height};
    drew = make(cardKey(channel_, signedIn_, frame, now.pixelScale, sources), local,
                [&](Gtk::Snapshot& c) { paintCard(c, channel_, signedIn_, sources, local); }, sources) ||
           drew;
    return drew;
}

bool ChannelTile::needsPreparing() const {
    const QXRect frame = fit(get_width(), get_height());
    return prepared_ != Prepared{frame.width, frame.height, static_cast<double>(get_scale_factor()), forgetCount};
}

void ChannelTile::refreshPictures() {
    prepared_.reset();
    queue_draw();
}

ChannelTile::ChannelTile(Channel channel, bool signedIn, PictureSource pictures, std::shared_ptr<Timeline> timeline)
    : Glib::ObjectBase("OrlenChannelTile"),
      channel_(std::move(channel)),
      signedIn_(signedIn),
      pictures_(std::move(pictures)),
      driver_(*this, [this](double now) {
          queue_draw();
          return hoverProgress_.moving(now);
      }),
      timeline_(std::move(timeline)) {
    // The drawing only: the cell that holds it is the button read as
    // "Open" and the channel, one element per tile.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_enter().connect([this](double, double) { hoverChanged(true); });
    motion_->signal_leave().connect([this] { hoverChanged(false); });
    add_controller(motion_);
    set_overflow(Gtk::Overflow::VISIBLE);
}

void ChannelTile::setChannel(const Channel& channel) {
    if (channel == channel_) return;
    channel_ = channel;
    prepared_.reset();
    queue_draw();
}

void ChannelTile::setSignedIn(bool signedIn) {
    if (signedIn == signedIn_) return;
    signedIn_ = signedIn;
    prepared_.reset();
    queue_draw();
}

ChannelPictures ChannelTile::pictures() const { return pictures_ ? pictures_(channel_) : ChannelPictures{}; }

std::size_t ChannelTile::keptPictureCount() { return keptPictures().size(); }

void ChannelTile::pictureViewShown() {
    ++pictureViews;
    unseenDrop.cancel();
}

void ChannelTile::pictureViewHidden(Timeline* timeline) {
    if (--pictureViews > 0) return;
    auto drop = [] {
        if (pictureViews <= 0) forgetPictures();
    };
    unseenDrop = timeline ? timeline->after(unseenKeep, drop) : MainQueue::after(unseenKeep, drop);
}

void ChannelTile::on_map() {
    Gtk::Widget::on_map();
    pictureViewShown();
}

void ChannelTile::on_unmap() {
    Gtk::Widget::on_unmap();
    pictureViewHidden(timeline_.get());
}

void ChannelTile::forgetPictures() {
    keptPictures().clear();
    ++forgetCount;
}

std::string ChannelTile::accessibilityLabel(const Channel& channel, bool signedIn) {
    return "Open " + channel.name + (signedIn ? ", signed in" : "");
}

qx::QXRect ChannelTile::fit(double width, double height) {
    double w = std::max(0.0, std::min(width, height * 5.0 / 3.0));
    double h = w * 0.6;
    return {(width - w) / 2, (height - h) / 2, w, h};
}

void ChannelTile::setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void ChannelTile::hoverChanged(bool inside) {
    if (inside == hover_) return;
    hover_ = inside;
    hoverProgress_.animate(inside ? 1 : 0, hoverSpring(), motionNow());
    driver_.start();
    queue_draw();
}

Gtk::SizeRequestMode ChannelTile::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void ChannelTile::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = 0;
        natural = 300;
    } else {
        minimum = 0;
        natural = static_cast<int>(std::lround((for_size >= 0 ? for_size : 300) * 0.6));
    }
}

void ChannelTile::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    paint(*snapshot, channel_, pictures(),
          {signedIn_, std::clamp(hoverProgress_.value(motionNow()), -0.5, 1.5), static_cast<double>(get_scale_factor())},
          fit(get_width(), get_height()));
}

void ChannelTile::paint(Gtk::Snapshot& snap, const Channel& channel, const ChannelPictures& pictures, const Face& face,
                        const QXRect& frame) {
    if (frame.empty()) return;
    GtkSnapshot* s = snap.gobj();
    const double opacity = face.signedIn ? 1 : signedOutOpacity;
    const double hover = face.hover;

    gtk_snapshot_save(s);
    // The hover lift about the centre, and the shadow that deepens with it.
    double scale = 1 + 0.04 * hover;
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(frame.midX()), static_cast<float>(frame.midY()));
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
    gtk_snapshot_translate(s, &back);
    double shadowOpacity = std::clamp((restingShadowOpacity + 0.17 * hover) * opacity, 0.0, 1.0);
    if (hover == 0)
        paintShadow(snap, frame, shadowOpacity, shadowRadius, shadowDrop, face.pixelScale);
    else  // on its way: drawn as it is this frame
        qx::QXPaint::outsetShadow(snap, frame, cornerRadius, {0, 0, 0, shadowOpacity}, 0,
                                  shadowDrop * (1 + hover), 2 * shadowRadius * (1 + hover));

    const QXRect local{0, 0, frame.width, frame.height};
    const auto& card =
        keptPicture(cardKey(channel, face.signedIn, frame, face.pixelScale, pictures), local, face.pixelScale,
                    [&](Gtk::Snapshot& c) { paintCard(c, channel, face.signedIn, pictures, local); }, pictures);
    appendPicture(s, card, frame);
    gtk_snapshot_restore(s);
}

void ChannelTile::paintCard(Gtk::Snapshot& snap, const Channel& channel, bool signedIn,
                            const ChannelPictures& pictures, const QXRect& frame) {
    GtkSnapshot* s = snap.gobj();
    const double r = cornerRadius;
    // Signed out: every colour at 0.55 saturation and the whole card at 0.8 opacity.
    const double saturation = signedIn ? 1 : signedOutSaturation;
    const RGB brand = desaturate(brandColor(channel), saturation);
    if (!signedIn) gtk_snapshot_push_opacity(s, signedOutOpacity);

    // 1. The brand ground, top-leading to bottom-trailing.
    qx::QXPaint::pushClip(snap, frame, r);
    graphene_rect_t bounds = grect(frame);
    graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(frame.minX()), static_cast<float>(frame.minY()));
    graphene_point_t to = GRAPHENE_POINT_INIT(static_cast<float>(frame.maxX()), static_cast<float>(frame.maxY()));
    GskColorStop stops[2] = {{0, gdk(brand, 0.95)}, {1, gdk(brand, 0.7)}};
    gtk_snapshot_append_linear_gradient(s, &bounds, &from, &to, stops, 2);

    // 2. The first picture there is.
    if (pictures.tvArtwork) {
        aspectFill(s, pictures.tvArtwork, frame, saturation);
    } else if (pictures.background) {
        aspectFill(s, pictures.background, frame, saturation);
        GskColorStop shade[2] = {{0, GdkRGBA{0, 0, 0, 0.05f}}, {1, GdkRGBA{0, 0, 0, 0.45f}}};
        graphene_point_t top = GRAPHENE_POINT_INIT(static_cast<float>(frame.midX()), static_cast<float>(frame.minY()));
        graphene_point_t bottom =
            GRAPHENE_POINT_INIT(static_cast<float>(frame.midX()), static_cast<float>(frame.maxY()));
        gtk_snapshot_append_linear_gradient(s, &bounds, &top, &bottom, shade, 2);
        nameLabel(snap, channel.name, frame, 30, 0.6, 8);
    } else if (pictures.icon) {
        if (pictures.groundColor) {
            GdkRGBA ground = gdk(desaturate(*pictures.groundColor, saturation), 1);
            gtk_snapshot_append_color(s, &ground, &bounds);  // inside the card's clip
        }
        double side = 0.72 * frame.height, radius = 0.16 * frame.height;
        QXRect square{frame.midX() - side / 2, frame.midY() - side / 2, side, side};
        qx::QXPaint::outsetShadow(snap, square, radius, {0, 0, 0, 0.35}, 0, 4, 16);
        qx::QXPaint::pushClip(snap, square, radius);
        double iw = pictures.icon->get_width(), ih = pictures.icon->get_height();
        double k = std::min(side / std::max(1.0, iw), side / std::max(1.0, ih));
        appendTexture(s, pictures.icon->gobj(),
                      grect({square.midX() - iw * k / 2, square.midY() - ih * k / 2, iw * k, ih * k}), saturation);
        qx::QXPaint::popClip(snap);
    } else {
        nameLabel(snap, channel.name, frame, 28, 0.35, 6);
    }
    qx::QXPaint::popClip(snap);

    // 3. The seal of a signed-in channel in the top-trailing corner.
    if (signedIn) {
        const double side = 18, padding = 10;
        seal(snap, {frame.maxX() - padding - side, frame.minY() + padding, side, side});
    }

    if (!signedIn) gtk_snapshot_pop(s);
}

}  // namespace orlen
