#include "QXMenuKit/QXTextureNode.hpp"

#include <cmath>
#include <cstddef>

#include <cairo.h>

namespace qx {

namespace {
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

// Whether `area` shows `texture` on whole pixels at its size or shrunk by a
// whole factor: there the painted pixels are the texture node's exactly (a
// picture magnified, or placed between pixels, is sampled otherwise).
bool exactly(GdkTexture* texture, const graphene_rect_t& area) {
    if (!(area.size.width > 0) || !(area.size.height > 0)) return false;
    const double across = double(gdk_texture_get_width(texture)) / area.size.width;
    const double down = double(gdk_texture_get_height(texture)) / area.size.height;
    return whole(area.origin.x) && whole(area.origin.y) && whole(area.size.width) && whole(area.size.height) &&
           across >= 1 && down >= 1 && whole(across) && whole(down);
}

// As that renderer fills a texture node: `pixels` (the texture's) stretched
// over `area`, its edges padded.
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

GskRenderer* rendererOf(GtkWidget* owner) {
    GtkNative* native = owner ? gtk_widget_get_native(owner) : nullptr;
    return native ? gtk_native_get_renderer(native) : nullptr;
}
}  // namespace

GdkTexture* drawnCopy(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area, int width, int height) {
    return drawnCopy(rendererOf(owner), owner ? gtk_widget_get_scale_factor(owner) : 1, texture, area, width, height);
}

GdkTexture* drawnCopy(GskRenderer* renderer, int scale, GdkTexture* texture, const graphene_rect_t& area, int width,
                      int height) {
    if (!renderer || !GSK_IS_CAIRO_RENDERER(renderer) || width <= 0 || height <= 0 || scale < 1 ||
        !(area.size.width > 0) || !(area.size.height > 0) || exactly(texture, area))
        return nullptr;
    // Only a picture shrunk: one magnified is sampled between its pixels,
    // where a copy drawn again differs by a step here and there.
    if (gdk_texture_get_width(texture) < area.size.width * scale ||
        gdk_texture_get_height(texture) < area.size.height * scale)
        return nullptr;
    cairo_surface_t* pixels = downloaded(texture);
    if (!pixels) return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    GdkTexture* made = nullptr;
    if (cairo_surface_status(copy) == CAIRO_STATUS_SUCCESS) {
        // Drawn in points at the window's scale, as the renderer draws it:
        // the same pixels sampled at the same places.
        cairo_surface_set_device_scale(copy, scale, scale);
        cairo_t* cr = cairo_create(copy);
        fill(cr, pixels, gdk_texture_get_width(texture), gdk_texture_get_height(texture), area);
        cairo_destroy(cr);
        cairo_surface_set_device_scale(copy, 1, 1);  // kept as plain pixels
        cairo_surface_flush(copy);
        // One set of pixels: the texture's are the cairo image's, kept as its
        // pixels for the node that paints them.
        const int stride = cairo_image_surface_get_stride(copy);
        GBytes* bytes = g_bytes_new_with_free_func(
            cairo_image_surface_get_data(copy), std::size_t(stride) * std::size_t(height * scale),
            [](gpointer p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); },
            cairo_surface_reference(copy));
        made = gdk_memory_texture_new(width * scale, height * scale, GDK_MEMORY_DEFAULT, bytes, std::size_t(stride));
        g_bytes_unref(bytes);
        keep(made, copy);
    }
    cairo_surface_destroy(copy);
    cairo_surface_destroy(pixels);
    return made;
}

GskRenderNode* textureNode(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area) {
    return textureNode(rendererOf(owner), texture, area);
}

GskRenderNode* textureNode(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area) {
    cairo_surface_t* pixels =
        renderer && GSK_IS_CAIRO_RENDERER(renderer) && exactly(texture, area) ? pixelsOf(texture) : nullptr;
    if (!pixels) return gsk_texture_node_new(texture, &area);
    GskRenderNode* node = gsk_cairo_node_new(&area);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    fill(cr, pixels, gdk_texture_get_width(texture), gdk_texture_get_height(texture), area);
    cairo_destroy(cr);
    return node;
}

}  // namespace qx
