/*
 * Keeps rendered textures in a store attached to the display and hands them out as render nodes.
 * Both ways in look a picture up by key and scale and draw it on a miss: node() traces it with
 * cairo into memory, placed() records a snapshot and has the window's renderer rasterise it for
 * the corner's place within a pixel. New textures go through keep(), which holds the store to the
 * budget. Where placed() can't work out the place or finds no realized renderer, it returns the
 * recording itself and leaves the store alone.
 */
#include "ComingSoonScreen/CSPictures.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/memorytexture.h>
#include <glibmm/bytes.h>
#include <gtk/gtk.h>

#include "QXMenuKit/QXTextureNode.hpp"

namespace orlen {

namespace {
// `bytes` is counted by the caller at four bytes a pixel; keep() adds it and later subtracts the
// same figure, so the total stays exact.
struct Picture {
    std::string key;
    int scale = 1;
    std::size_t bytes = 0;
    Glib::RefPtr<Gdk::Texture> texture;
};
// Oldest first.
struct Kept {
    std::vector<Picture> pictures;
    std::size_t bytes = 0;
};

Glib::RefPtr<Gdk::Texture> drawn(int width, int height, int scale, const CSPictures::Drawing& draw) {
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, width * scale, height * scale);
    // The drawing works in points while the surface holds `scale` times as many pixels each way:
    // 10 by 10 points at a scale of 2 are drawn on 20 by 20 pixels.
    cairo_surface_set_device_scale(surface->cobj(), scale, scale);
    {
        // The context ends with this block, so the drawing is finished before the pixels are read.
        auto cr = Cairo::Context::create(surface);
        draw(cr->cobj());
    }
    surface->flush();
    const int stride = surface->get_stride();
    // The bytes are a copy, so the texture outlives the surface. The stride goes along because
    // cairo may pad its rows.
    auto bytes = Glib::Bytes::create(surface->get_data(), std::size_t(stride) * std::size_t(height * scale));
    // Cairo's ARGB32 is the toolkit's default memory layout (premultiplied).
    return Gdk::MemoryTexture::create(width * scale, height * scale,
                                      static_cast<Gdk::MemoryTexture::Format>(GDK_MEMORY_DEFAULT), bytes, stride);
}

// The store hangs on the display as object data: made at the first call, found by the quark later,
// and deleted by the destroy notify when the display goes. The reference must not be held longer
// than the display.
Kept& keptBy(const Gtk::Widget& owner) {
    GObject* display = G_OBJECT(gtk_widget_get_display(const_cast<GtkWidget*>(owner.gobj())));
    static const GQuark quark = g_quark_from_static_string("orlen-cs-pictures");
    auto* kept = static_cast<Kept*>(g_object_get_qdata(display, quark));
    if (!kept) {
        kept = new Kept;
        g_object_set_qdata_full(display, quark, kept, [](gpointer p) { delete static_cast<Kept*>(p); });
    }
    return *kept;
}

// A hit doesn't move the picture in the list, so its age counts from when it was drawn, not from
// when it was last used.
Glib::RefPtr<Gdk::Texture> found(const Kept& kept, const std::string& key, int scale) {
    for (const auto& p : kept.pictures)
        if (p.scale == scale && p.key == key) return p.texture;
    return {};
}

// A picture of 62 by 93 points at a scale of 2 counts 92,256 bytes: eleven fit the budget of
// 1,048,576, and a twelfth drops the first.
void keep(Kept& kept, Picture picture) {
    kept.bytes += picture.bytes;
    kept.pictures.push_back(std::move(picture));
    // The oldest go first; the newest stays, however large.
    while (kept.bytes > CSPictures::budget && kept.pictures.size() > 1) {
        kept.bytes -= kept.pictures.front().bytes;
        kept.pictures.erase(kept.pictures.begin());
    }
}

// A place within a pixel is kept to this fraction of one: finer than an
// antialiased edge shows, and it keeps one picture for places that are the
// same but for the rounding of the sums that found them.
constexpr int stepsInPixel = 64;

// Where a point of `owner` falls on the surface of `native`, its window,
// when `owner` is placed there by a move alone.
std::optional<graphene_point_t> onSurface(const Gtk::Widget& owner, GtkNative* native, float x, float y) {
    GtkWidget* w = const_cast<GtkWidget*>(owner.gobj());
    graphene_matrix_t m;
    if (!gtk_widget_compute_transform(w, GTK_WIDGET(native), &m) || !graphene_matrix_is_2d(&m)) return std::nullopt;
    // A scale, turn or slant shows in these four entries. They are compared exactly, as a copy of
    // whole pixels can't follow even a slight one.
    if (graphene_matrix_get_value(&m, 0, 0) != 1 || graphene_matrix_get_value(&m, 1, 1) != 1 ||
        graphene_matrix_get_value(&m, 0, 1) != 0 || graphene_matrix_get_value(&m, 1, 0) != 0)
        return std::nullopt;
    double nx = 0, ny = 0;
    // A window's own coordinates can start inside its surface, as when it draws its shadow itself;
    // this offset makes up the difference.
    gtk_native_get_surface_transform(native, &nx, &ny);
    return graphene_point_t{float(double(x) + graphene_matrix_get_value(&m, 3, 0) + nx),
                            float(double(y) + graphene_matrix_get_value(&m, 3, 1) + ny)};
}
}  // namespace

bool CSPictures::onWholePixels(const Gtk::Widget& owner) {
    GtkWidget* w = const_cast<GtkWidget*>(owner.gobj());
    if (!qx::keepsPixels(w)) return false;
    GtkNative* native = gtk_widget_get_native(w);
    const auto corner = native ? onSurface(owner, native, 0, 0) : std::nullopt;
    return corner && corner->x == std::floor(corner->x) && corner->y == std::floor(corner->y);
}

// The string can hold zero bytes, so it has to be joined to a key as a std::string; passed on as a
// C string it would be cut short.
std::string CSPictures::colourKey(const GdkRGBA& c) {
    // The four numbers' bytes: exact, and cheap to make at every draw.
    const float parts[] = {c.red, c.green, c.blue, c.alpha};
    return std::string(reinterpret_cast<const char*>(parts), sizeof parts);
}

GskRenderNode* CSPictures::node(const Gtk::Widget& owner, const std::string& key, int width, int height,
                                const Drawing& draw) {
    return node(owner, key, width, height, draw, GRAPHENE_POINT_INIT(0, 0));
}

// The size takes no part in the lookup: one key used with two sizes would get the texture drawn
// for the first, so the key must tell them apart. An empty size gives nullptr, which the caller
// has to expect.
GskRenderNode* CSPictures::node(const Gtk::Widget& owner, const std::string& key, int width, int height,
                                const Drawing& draw, graphene_point_t at) {
    if (width <= 0 || height <= 0) return nullptr;
    const int scale = std::max(1, owner.get_scale_factor());
    Kept& kept = keptBy(owner);
    Glib::RefPtr<Gdk::Texture> texture = found(kept, key, scale);
    if (!texture) {
        texture = drawn(width, height, scale, draw);
        keep(kept, Picture{key, scale, std::size_t(width) * std::size_t(height) * std::size_t(scale * scale) * 4,
                           texture});
    }
    const graphene_rect_t area = GRAPHENE_RECT_INIT(at.x, at.y, float(width), float(height));
    return qx::textureNode(const_cast<GtkWidget*>(owner.gobj()), texture->gobj(), area);
}

GskRenderNode* CSPictures::placed(const Gtk::Widget& owner, const std::string& key, float x, float y, float width,
                                  float height, const Recording& record) {
    // Written as a negation so that a NaN size is turned away too.
    if (!(width > 0) || !(height > 0)) return nullptr;
    auto recorded = [&] {
        GtkSnapshot* own = gtk_snapshot_new();
        const graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
        gtk_snapshot_translate(own, &at);
        record(own);
        return gtk_snapshot_free_to_node(own);
    };
    GtkNative* native = gtk_widget_get_native(const_cast<GtkWidget*>(owner.gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    // Rendering to a texture needs a realized renderer; until there is one the recording serves as
    // it is.
    if (!renderer || !gsk_renderer_is_realized(renderer)) return recorded();
    const auto corner = onSurface(owner, native, x, y);
    if (!corner) return recorded();
    const int scale = std::max(1, owner.get_scale_factor());
    // The corner in the surface's pixels: the whole pixel it is drawn from
    // and the steps into it.
    auto split = [scale](float at, double& whole, int& steps) {
        // At a scale of 2 a corner at 10.3 is at pixel 20.6: whole is 20 and steps is lround(38.4)
        // = 38.
        const double pixels = double(at) * scale;
        whole = std::floor(pixels);
        steps = int(std::lround((pixels - whole) * stepsInPixel));
        // A fraction that rounds up to 64 steps is the start of the next pixel: 20.995 gives 64,
        // so whole becomes 21 and steps 0. Steps so stay within 0 to 63, which fits a char and
        // gives one place one name.
        if (steps == stepsInPixel) {
            whole += 1;
            steps = 0;
        }
    };
    double wholeX = 0, wholeY = 0;
    int stepsX = 0, stepsY = 0;
    split(corner->x, wholeX, stepsX);
    split(corner->y, wholeY, stepsY);
    const double intoX = double(stepsX) / stepsInPixel, intoY = double(stepsY) / stepsInPixel;
    // Rounded up with the part pixel included, so the far edge isn't cut: 38 steps in, 30 points
    // at a scale of 2 need 0.59375 + 60, so 61 pixels.
    const int pixelsW = int(std::ceil(intoX + double(width) * scale));
    const int pixelsH = int(std::ceil(intoY + double(height) * scale));
    std::string name = key;
    name += '\0';
    name += char(stepsX);
    name += char(stepsY);
    // Windows of one display can have renderers of different types, so the type is part of the
    // name.
    name += G_OBJECT_TYPE_NAME(renderer);
    name += ' ' + std::to_string(pixelsW) + 'x' + std::to_string(pixelsH);
    Kept& kept = keptBy(owner);
    Glib::RefPtr<Gdk::Texture> texture = found(kept, name, scale);
    if (!texture) {
        GtkSnapshot* own = gtk_snapshot_new();
        // Moved before it is scaled, so the offset counts in pixels and isn't multiplied by the
        // scale.
        const graphene_point_t into = GRAPHENE_POINT_INIT(float(intoX), float(intoY));
        gtk_snapshot_translate(own, &into);
        gtk_snapshot_scale(own, float(scale), float(scale));
        record(own);
        GskRenderNode* drawing = gtk_snapshot_free_to_node(own);
        // An empty recording has no node; nothing is kept, and the next call records again.
        if (!drawing) return nullptr;
        const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(pixelsW), float(pixelsH));
        GdkTexture* made = gsk_renderer_render_texture(renderer, drawing, &viewport);
        gsk_render_node_unref(drawing);
        // `record` runs a second time here, so it must draw the same each time it is called.
        if (!made) return recorded();
        texture = Glib::wrap(made);
        keep(kept, Picture{name, scale, std::size_t(pixelsW) * std::size_t(pixelsH) * 4, texture});
    }
    // Its first pixel on the whole pixel the corner falls in, in `owner`'s points.
    const graphene_rect_t area = GRAPHENE_RECT_INIT(float(wholeX / scale - (double(corner->x) - x)),
                                                    float(wholeY / scale - (double(corner->y) - y)),
                                                    float(double(pixelsW) / scale), float(double(pixelsH) / scale));
    return qx::textureNode(const_cast<GtkWidget*>(owner.gobj()), texture->gobj(), area);
}

}  // namespace orlen
