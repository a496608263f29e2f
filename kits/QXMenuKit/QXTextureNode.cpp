#include "QXMenuKit/QXTextureNode.hpp"

#include <cmath>
#include <cstddef>
#include <cstdio>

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

// `texture`'s pixels as a cairo image, downloaded once and kept by the
// texture (a texture never changes its pixels).
cairo_surface_t* pixelsOf(GdkTexture* texture) {
    static const GQuark quark = g_quark_from_static_string("qx-texture-pixels");
    auto* kept = static_cast<cairo_surface_t*>(g_object_get_qdata(G_OBJECT(texture), quark));
    if (kept) return kept;
    kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
                                      gdk_texture_get_height(texture));
    if (cairo_surface_status(kept) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(kept);
        return nullptr;
    }
    cairo_surface_flush(kept);
    gdk_texture_download(texture, cairo_image_surface_get_data(kept), std::size_t(cairo_image_surface_get_stride(kept)));
    cairo_surface_mark_dirty(kept);
    g_object_set_qdata_full(G_OBJECT(texture), quark, kept,
                            [](gpointer p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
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
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, across, down);
    cairo_matrix_translate(&matrix, -fx, -fy);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, fx, fy, area.size.width, area.size.height);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_flush(kept);
    g_object_set_qdata_full(G_OBJECT(texture), quark, kept,
                            [](gpointer p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
    return kept;
}
}  // namespace

DrawnAtAnotherScale::DrawnAtAnotherScale() { countDrawnAtAnotherScale(1); }
DrawnAtAnotherScale::~DrawnAtAnotherScale() { countDrawnAtAnotherScale(-1); }

GskRenderNode* textureNode(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area) {
    GtkNative* native = owner && drawnAtAnotherScale(gtk_widget_get_display(owner)) == 0 &&
                                    gtk_widget_get_scale_factor(owner) == 1
                            ? gtk_widget_get_native(owner)
                            : nullptr;
    return textureNode(native ? gtk_native_get_renderer(native) : nullptr, texture, area);
}

GskRenderNode* textureNode(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area) {
    cairo_surface_t* pixels = renderer && GSK_IS_CAIRO_RENDERER(renderer) && keepable(texture, area)
                                  ? filledPixelsOf(texture, area)
                                  : nullptr;
    if (!pixels) return gsk_texture_node_new(texture, &area);
    // The kept pixels, copied on whole pixels.
    const float x = std::floor(area.origin.x), y = std::floor(area.origin.y);
    const int width = cairo_image_surface_get_width(pixels), height = cairo_image_surface_get_height(pixels);
    const graphene_rect_t placed = GRAPHENE_RECT_INIT(x, y, float(width), float(height));
    GskRenderNode* node = gsk_cairo_node_new(&placed);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_set_source_surface(cr, pixels, x, y);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    return node;
}

}  // namespace qx
