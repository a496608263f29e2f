#pragma once
// A mapped widget drawn by its window's own renderer and saved as a PNG, for
// the screens tests leave in build/tests/shots to be looked at.
#include <filesystem>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace orlen::test {

// A mapped widget as its window's renderer draws it; null when it draws
// nothing. The caller owns the texture.
inline GdkTexture* renderWidget(Gtk::Widget& widget) {
    GtkWidget* w = widget.gobj();
    GdkPaintable* paintable = gtk_widget_paintable_new(w);
    const int width = gtk_widget_get_width(w), height = gtk_widget_get_height(w);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GdkTexture* texture = nullptr;
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(w));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        texture = gsk_renderer_render_texture(renderer, node, &bounds);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return texture;
}

// The widget's pixels row by row (RGBA as the texture downloads, 4 bytes a
// pixel); empty when it draws nothing.
inline std::vector<guchar> widgetPixels(Gtk::Widget& widget) {
    std::vector<guchar> out;
    if (GdkTexture* texture = renderWidget(widget)) {
        const int stride = 4 * gdk_texture_get_width(texture);
        out.resize(std::size_t(stride) * std::size_t(gdk_texture_get_height(texture)));
        gdk_texture_download(texture, out.data(), std::size_t(stride));
        g_object_unref(texture);
    }
    return out;
}

inline bool saveWidgetPng(Gtk::Widget& widget, const std::filesystem::path& png) {
    GdkTexture* texture = renderWidget(widget);
    const bool saved = texture && gdk_texture_save_to_png(texture, png.c_str());
    if (texture) g_object_unref(texture);
    return saved;
}

}  // namespace orlen::test
