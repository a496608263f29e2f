#include "QXMenuKit/QXTextureNode.hpp"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <cairo.h>

namespace qx {

namespace {
// How many DrawnAtAnotherScale live for the display, kept on it.
GQuark drawnAtAnotherScaleQuark() { return g_quark_from_static_string("qx-drawn-at-another-scale"); }
int drawnAtAnotherScale(GdkDisplay* display) {
    return display ? GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(display), drawnAtAnotherScaleQuark())) : 0;
}
void countDrawnAtAnotherScale(int by) {
    if (GdkDisplay* display = gdk_display_get_default())
        g_object_set_qdata(G_OBJECT(display), drawnAtAnotherScaleQuark(),
                           GINT_TO_POINTER(drawnAtAnotherScale(display) + by));
}

// `texture`'s pixels as a new cairo image (none when it cannot be made).
cairo_surface_t* downloaded(GdkTexture* texture) {
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
                                                         gdk_texture_get_height(texture));
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return nullptr;
    }
    cairo_surface_flush(pixels);
    gdk_texture_download(texture, cairo_image_surface_get_data(pixels),
                         std::size_t(cairo_image_surface_get_stride(pixels)));
    cairo_surface_mark_dirty(pixels);
    return pixels;
}

// Keeps `pixels` (a reference taken) with `texture` as its pixels.
void keep(GdkTexture* texture, cairo_surface_t* pixels) {
    g_object_set_qdata_full(G_OBJECT(texture), g_quark_from_static_string("qx-texture-pixels"),
                            cairo_surface_reference(pixels),
                            [](gpointer p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
}

// `texture`'s pixels as a cairo image, downloaded once and kept by the
// texture (a texture never changes its pixels).
cairo_surface_t* pixelsOf(GdkTexture* texture) {
    static const GQuark quark = g_quark_from_static_string("qx-texture-pixels");
    auto* kept = static_cast<cairo_surface_t*>(g_object_get_qdata(G_OBJECT(texture), quark));
    if (kept) return kept;
    kept = downloaded(texture);
    if (!kept) return nullptr;
    keep(texture, kept);
    cairo_surface_destroy(kept);
    return kept;
}

bool whole(double v) { return v == std::floor(v); }

// Whether `area` shows `texture` at its size or shrunk by a whole factor each
// way: there the renderer's pixels can be kept (a picture magnified, or
// stretched by other factors, is left to the renderer).
bool keepable(GdkTexture* texture, const graphene_rect_t& area) {
    if (!(area.size.width > 0) || !(area.size.height > 0)) return false;
    const double across = double(gdk_texture_get_width(texture)) / area.size.width;
    const double down = double(gdk_texture_get_height(texture)) / area.size.height;
    return std::isfinite(area.origin.x) && std::isfinite(area.origin.y) && whole(area.size.width) &&
           whole(area.size.height) && across >= 1 && down >= 1 && whole(across) && whole(down);
}

// As that renderer fills a texture node: `pixels` (the texture's, `width` ×
// `height`) stretched over `area`, its edges padded.
void fill(cairo_t* cr, cairo_surface_t* pixels, int width, int height, const graphene_rect_t& area) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, double(width) / area.size.width, double(height) / area.size.height);
    cairo_matrix_translate(&matrix, -area.origin.x, -area.origin.y);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, area.origin.x, area.origin.y, area.size.width, area.size.height);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// What the renderer lays over the pixels below when it fills a texture node
// of `texture` over `area` (keepable): the picture stretched over the area,
// its edges padded, filtered and cut at the area's edges, in an image that
// starts at the whole pixel at or before the area's origin. That depends only
// on the factors and on where between pixels the origin falls, so it is made
// once for each and kept by the texture (a texture never changes its pixels):
// a frame copies it rather than filtering the whole picture again.
cairo_surface_t* filledPixelsOf(GdkTexture* texture, const graphene_rect_t& area) {
    cairo_surface_t* pixels = pixelsOf(texture);
    if (!pixels) return nullptr;
    const double fx = area.origin.x - std::floor(area.origin.x), fy = area.origin.y - std::floor(area.origin.y);
    const int across = int(double(gdk_texture_get_width(texture)) / area.size.width);
    const int down = int(double(gdk_texture_get_height(texture)) / area.size.height);
    if (across == 1 && down == 1 && fx == 0 && fy == 0) return pixels;
    char name[96];
    std::snprintf(name, sizeof name, "qx-texture-pixels-%dx%d@%a,%a", across, down, fx, fy);
    const GQuark quark = g_quark_from_string(name);
    auto* kept = static_cast<cairo_surface_t*>(g_object_get_qdata(G_OBJECT(texture), quark));
    if (kept) return kept;
    kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(fx + area.size.width)),
                                      int(std::ceil(fy + area.size.height)));
    if (cairo_surface_status(kept) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(kept);
        return nullptr;
    }
    // Laid over clear pixels, the filtered pixels stay as they are.
    cairo_t* cr = cairo_create(kept);
    fill(cr, pixels, gdk_texture_get_width(texture), gdk_texture_get_height(texture),
         GRAPHENE_RECT_INIT(float(fx), float(fy), area.size.width, area.size.height));
    cairo_destroy(cr);
    cairo_surface_flush(kept);
    g_object_set_qdata_full(G_OBJECT(texture), quark, kept,
                            [](gpointer p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
    return kept;
}
}  // namespace

DrawnAtAnotherScale::DrawnAtAnotherScale() { countDrawnAtAnotherScale(1); }
DrawnAtAnotherScale::~DrawnAtAnotherScale() { countDrawnAtAnotherScale(-1); }

namespace {
// The renderer `owner` is drawn by where its kept pixels may stand in for
// textures: in a window at a scale of 1, drawn at its window's scale.
GskRenderer* keepingRendererOf(GtkWidget* owner) {
    GtkNative* native = owner && drawnAtAnotherScale(gtk_widget_get_display(owner)) == 0 &&
                                gtk_widget_get_scale_factor(owner) == 1
                            ? gtk_widget_get_native(owner)
                            : nullptr;
    return native ? gtk_native_get_renderer(native) : nullptr;
}
}  // namespace

bool keepsPixels(GtkWidget* owner) {
    GskRenderer* renderer = keepingRendererOf(owner);
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

GdkTexture* drawnCopy(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area, int width, int height) {
    return drawnCopy(keepingRendererOf(owner), texture, area, width, height);
}

GdkTexture* drawnCopy(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area, int width,
                      int height) {
    if (!renderer || !GSK_IS_CAIRO_RENDERER(renderer) || width <= 0 || height <= 0 ||
        !(area.size.width > 0) || !(area.size.height > 0) || keepable(texture, area))
        return nullptr;
    // Only a picture shrunk: one magnified is sampled between its pixels,
    // where a copy drawn again differs by a step here and there.
    if (gdk_texture_get_width(texture) < area.size.width || gdk_texture_get_height(texture) < area.size.height)
        return nullptr;
    cairo_surface_t* pixels = downloaded(texture);
    if (!pixels) return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    GdkTexture* made = nullptr;
    if (cairo_surface_status(copy) == CAIRO_STATUS_SUCCESS) {
        // As the renderer draws it: the same pixels sampled at the same places.
        cairo_t* cr = cairo_create(copy);
        fill(cr, pixels, gdk_texture_get_width(texture), gdk_texture_get_height(texture), area);
        cairo_destroy(cr);
        cairo_surface_flush(copy);
        // One set of pixels: the texture's are the cairo image's, kept as its
        // pixels for the node that paints them.
        const int stride = cairo_image_surface_get_stride(copy);
        GBytes* bytes = g_bytes_new_with_free_func(
            cairo_image_surface_get_data(copy), std::size_t(stride) * std::size_t(height),
            [](gpointer p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); },
            cairo_surface_reference(copy));
        made = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, std::size_t(stride));
        g_bytes_unref(bytes);
        keep(made, copy);
    }
    cairo_surface_destroy(copy);
    cairo_surface_destroy(pixels);
    return made;
}

GskRenderNode* textureNode(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area) {
    return textureNode(keepingRendererOf(owner), texture, area);
}

namespace {
// The nodes made of a texture's kept pixels, kept by the texture for the last
// few places they were put (a node never changes once made): a month of
// channel dots or placeholders shows one picture in the same place of many
// widgets, and each would otherwise record its copy anew.
struct PlacedNodes {
    struct Entry {
        cairo_surface_t* pixels;  // held by the node's recording
        float x, y;
        GskRenderNode* node;
    };
    static constexpr std::size_t kept = 8;
    std::vector<Entry> entries;  // oldest first
    ~PlacedNodes() {
        for (auto& e : entries) gsk_render_node_unref(e.node);
    }
};

PlacedNodes& placedNodesOf(GdkTexture* texture) {
    static const GQuark quark = g_quark_from_static_string("qx-texture-placed-nodes");
    auto* nodes = static_cast<PlacedNodes*>(g_object_get_qdata(G_OBJECT(texture), quark));
    if (!nodes) {
        nodes = new PlacedNodes;
        g_object_set_qdata_full(G_OBJECT(texture), quark, nodes, [](gpointer p) { delete static_cast<PlacedNodes*>(p); });
    }
    return *nodes;
}
}  // namespace

GskRenderNode* textureNode(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area) {
    cairo_surface_t* pixels = renderer && GSK_IS_CAIRO_RENDERER(renderer) && keepable(texture, area)
                                  ? filledPixelsOf(texture, area)
                                  : nullptr;
    if (!pixels) return gsk_texture_node_new(texture, &area);
    // The kept pixels, copied on whole pixels.
    const float x = std::floor(area.origin.x), y = std::floor(area.origin.y);
    PlacedNodes& made = placedNodesOf(texture);
    for (const auto& e : made.entries)
        if (e.pixels == pixels && e.x == x && e.y == y) return gsk_render_node_ref(e.node);
    const int width = cairo_image_surface_get_width(pixels), height = cairo_image_surface_get_height(pixels);
    const graphene_rect_t placed = GRAPHENE_RECT_INIT(x, y, float(width), float(height));
    GskRenderNode* node = gsk_cairo_node_new(&placed);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_set_source_surface(cr, pixels, x, y);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    if (made.entries.size() >= PlacedNodes::kept) {
        gsk_render_node_unref(made.entries.front().node);
        made.entries.erase(made.entries.begin());
    }
    made.entries.push_back({pixels, x, y, gsk_render_node_ref(node)});
    return node;
}

}  // namespace qx
