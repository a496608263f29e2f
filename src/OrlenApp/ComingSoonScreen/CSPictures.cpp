#include "ComingSoonScreen/CSPictures.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/memorytexture.h>
#include <glibmm/bytes.h>
#include <gtk/gtk.h>

namespace orlen {

namespace {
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
    cairo_surface_set_device_scale(surface->cobj(), scale, scale);
    {
        auto cr = Cairo::Context::create(surface);
        draw(cr->cobj());
    }
    surface->flush();
    const int stride = surface->get_stride();
    auto bytes = Glib::Bytes::create(surface->get_data(), std::size_t(stride) * std::size_t(height * scale));
    // Cairo's ARGB32 is the toolkit's default memory layout (premultiplied).
    return Gdk::MemoryTexture::create(width * scale, height * scale,
                                      static_cast<Gdk::MemoryTexture::Format>(GDK_MEMORY_DEFAULT), bytes, stride);
}
}  // namespace

std::string CSPictures::colourKey(const GdkRGBA& c) {
    char text[128];
    std::snprintf(text, sizeof text, "%a,%a,%a,%a", double(c.red), double(c.green), double(c.blue), double(c.alpha));
    return text;
}

GskRenderNode* CSPictures::node(const Gtk::Widget& owner, const std::string& key, int width, int height,
                                const Drawing& draw) {
    if (width <= 0 || height <= 0) return nullptr;
    const int scale = std::max(1, owner.get_scale_factor());
    GObject* display = G_OBJECT(gtk_widget_get_display(const_cast<GtkWidget*>(owner.gobj())));
    static const GQuark quark = g_quark_from_static_string("orlen-cs-pictures");
    auto* kept = static_cast<Kept*>(g_object_get_qdata(display, quark));
    if (!kept) {
        kept = new Kept;
        g_object_set_qdata_full(display, quark, kept, [](gpointer p) { delete static_cast<Kept*>(p); });
    }
    Glib::RefPtr<Gdk::Texture> texture;
    for (const auto& p : kept->pictures)
        if (p.scale == scale && p.key == key) texture = p.texture;
    if (!texture) {
        texture = drawn(width, height, scale, draw);
        const std::size_t bytes = std::size_t(width) * std::size_t(height) * std::size_t(scale * scale) * 4;
        kept->pictures.push_back(Picture{key, scale, bytes, texture});
        kept->bytes += bytes;
        // The oldest go first; the newest stays, however large.
        while (kept->bytes > budget && kept->pictures.size() > 1) {
            kept->bytes -= kept->pictures.front().bytes;
            kept->pictures.erase(kept->pictures.begin());
        }
    }
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    return gsk_texture_node_new(texture->gobj(), &area);
}

}  // namespace orlen
