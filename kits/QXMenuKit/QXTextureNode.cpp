#include "QXMenuKit/QXTextureNode.hpp"

#include <cmath>
#include <cstddef>

#include <cairo.h>

namespace qx {

namespace {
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
}  // namespace

GskRenderNode* textureNode(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area) {
    GtkNative* native = owner ? gtk_widget_get_native(owner) : nullptr;
    return textureNode(native ? gtk_native_get_renderer(native) : nullptr, texture, area);
}

GskRenderNode* textureNode(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area) {
    cairo_surface_t* pixels =
        renderer && GSK_IS_CAIRO_RENDERER(renderer) && exactly(texture, area) ? pixelsOf(texture) : nullptr;
    if (!pixels) return gsk_texture_node_new(texture, &area);
    // As that renderer fills a texture node: the picture stretched over the
    // area, its edges padded.
    GskRenderNode* node = gsk_cairo_node_new(&area);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, double(gdk_texture_get_width(texture)) / area.size.width,
                            double(gdk_texture_get_height(texture)) / area.size.height);
    cairo_matrix_translate(&matrix, -area.origin.x, -area.origin.y);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, area.origin.x, area.origin.y, area.size.width, area.size.height);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    return node;
}

}  // namespace qx
