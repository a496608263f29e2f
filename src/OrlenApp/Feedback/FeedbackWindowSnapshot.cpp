/*
 * Renders a mapped window's content off screen and hands it back as JPEG bytes. The widget tree is
 * recorded into a snapshot, the recording becomes a render node, the window's own renderer turns
 * that into a texture, and the texture's pixels are repacked for the encoder. A step that yields
 * nothing ends the capture with an empty optional.
 */
#include "Feedback/FeedbackWindowSnapshot.hpp"

#include <cstdint>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include "Platform/GObjectOwner.hpp"

namespace orlen {

namespace {

struct NodeUnref {
    void operator()(GskRenderNode* node) const {
        if (node) gsk_render_node_unref(node);
    }
};

}  // namespace

std::optional<std::string> FeedbackWindowSnapshot::capture(Gtk::Window* window) {
    if (!window) return std::nullopt;
    GtkWidget* self = GTK_WIDGET(window->gobj());
    GtkWidget* content = gtk_window_get_child(window->gobj());
    if (!content || !gtk_widget_get_mapped(content)) return std::nullopt;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(self));
    if (!renderer) return std::nullopt;
    const int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
    if (width <= 0 || height <= 0) return std::nullopt;
    const int scale = std::max(1, gtk_widget_get_scale_factor(self));

    // The content as the window draws it, over the window's own background.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Scales the recording up to device pixels: content of 460 by 580 at scale 2 gives a 920 by
    // 1160 picture. The viewport below is multiplied by the same factor, so the two must change
    // together.
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_snapshot_render_background(snapshot, gtk_widget_get_style_context(self), 0, 0, width, height);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GObjectOwner<GdkPaintable> paintable(gtk_widget_paintable_new(content));
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    // This call consumes the snapshot, so it needs no release of its own. The node is null when
    // nothing was drawn.
    std::unique_ptr<GskRenderNode, NodeUnref> node(gtk_snapshot_free_to_node(snapshot));
    if (!node) return std::nullopt;
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width * scale),
                                                        static_cast<float>(height * scale));
    GObjectOwner<GdkTexture> texture(gsk_renderer_render_texture(renderer, node.get(), &viewport));
    if (!texture) return std::nullopt;

    // Cairo's ARGB32 (premultiplied, native order) to opaque RGB.
    const int w = gdk_texture_get_width(texture.get()), h = gdk_texture_get_height(texture.get());
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture.get(), argb.data(), static_cast<gsize>(w) * 4);
    // Without alpha a pixel takes three bytes, and rows may be padded, so each row starts from the
    // rowstride and not from `w * 3`.
    GObjectOwner<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
    if (!pixbuf) return std::nullopt;
    guchar* out = gdk_pixbuf_get_pixels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(argb.data() + static_cast<std::size_t>(y) * w * 4);
        guchar* q = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            // A pixel reads as 0xAARRGGBB. The colours are already multiplied by alpha, so
            // dropping the alpha byte is what blends with black: 0x80808080, half-transparent
            // white, becomes grey 128.
            const std::uint32_t p = row[x];
            // Whatever the background left transparent is flattened over black.
            q[0] = static_cast<guchar>(p >> 16);
            q[1] = static_cast<guchar>(p >> 8);
            q[2] = static_cast<guchar>(p);
            q += 3;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    const std::string q = std::to_string(quality);
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", nullptr, "quality", q.c_str(), nullptr))
        return std::nullopt;
    // JPEG data contains zero bytes, so the string is built from the explicit size.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

}  // namespace orlen
