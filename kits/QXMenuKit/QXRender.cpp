/*
 * Draws a caller's painting off screen and delivers it as straight RGBA pixels or a PNG file. The
 * painting is recorded in a GTK snapshot, the snapshot becomes a render node, and the node is
 * replayed onto a cairo image surface, which is then unpacked or encoded. The toolkit must be
 * ready before any snapshot is made, so each public drawing path tests that first. Failures travel
 * as a cairo surface in an error state, which both consumers check before they touch its memory.
 */
#include "QXMenuKit/QXRender.hpp"

#include <cmath>
#include <memory>
#include <optional>

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include "Platform/AtomicFile.hpp"
#include "QXMenuKit/QXTextureNode.hpp"

namespace qx {

namespace {

// Cairo's create functions hand back a surface object even on failure, so a held pointer proves
// nothing and the status must be asked.
struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// The render nodes' types come into being with the toolkit. A display that is
// busy accepting many clients at once can refuse a connection for a moment, so
// opening it is tried a few times before the render gives up.
bool toolkitReady() {
    // Each failed try blocks the calling thread for 50 ms, so a missing display costs 5 × 50 = 250
    // ms before the answer is false.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (gtk_is_initialized() || gtk_init_check()) return true;
        g_usleep(50'000);
    }
    return false;
}

Surface render(double width, double height, double scale, const QXRender::Draw& draw) {
    // Part pixels round up, so 10.5 becomes 11. The small subtraction absorbs floating-point
    // noise: 100 × 1.1 comes out just above 110 and would otherwise give 111.
    int pw = std::max(0, static_cast<int>(std::ceil(width * scale - 1e-9)));
    int ph = std::max(0, static_cast<int>(std::ceil(height * scale - 1e-9)));
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph));
    if (!toolkitReady()) return surface;
    Gtk::init_gtkmm_internals();  // so the snapshot wraps as a Gtk::Snapshot
    GtkSnapshot* snap = gtk_snapshot_new();
    GskRenderNode* node = nullptr;
    {
        // The true argument makes the wrapper take its own reference. The reference from
        // gtk_snapshot_new stays with this function and is released separately on both paths.
        auto wrapped = std::dynamic_pointer_cast<Gtk::Snapshot>(Glib::wrap(snap, true));
        if (!wrapped) {
            g_object_unref(snap);
            return surface;
        }
        {
            // Kept pixels are made for a window's own scale.
            std::optional<DrawnAtAnotherScale> scaled;
            if (scale != 1) scaled.emplace();
            draw(*wrapped);
        }
        // A painter that appended nothing yields a null node, and the surface then stays fully
        // transparent.
        node = gtk_snapshot_to_node(snap);
    }
    g_object_unref(snap);
    if (node) {
        cairo_t* cr = cairo_create(surface.get());
        cairo_scale(cr, scale, scale);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
        gsk_render_node_unref(node);
    }
    cairo_surface_flush(surface.get());
    return surface;
}

QXPixels toPixels(cairo_surface_t* s) {
    QXPixels out;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return out;
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_RGB24)
        return out;
    bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    // Cairo may pad its rows, so input rows are found by stride while the output is packed at
    // width × 4 bytes.
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        std::uint8_t* o = &out.rgba[static_cast<size_t>(y) * out.width * 4];
        for (int x = 0; x < out.width; ++x, o += 4) {
            const std::uint32_t px = row[x];
            // The top byte of an RGB24 pixel is undefined, so it counts as opaque instead of being
            // read.
            const unsigned a = alpha ? px >> 24 : 255u;
            unsigned r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            // Alpha 0 is left out because it would divide by zero. With alpha 128, a stored 64
            // becomes (64 × 255 + 64) / 128 = 128.
            if (a != 255 && a != 0) {  // undo premultiplication
                r = std::min((r * 255 + a / 2) / a, 255u);
                g = std::min((g * 255 + a / 2) / a, 255u);
                b = std::min((b * 255 + a / 2) / a, 255u);
            }
            o[0] = static_cast<std::uint8_t>(r);
            o[1] = static_cast<std::uint8_t>(g);
            o[2] = static_cast<std::uint8_t>(b);
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

std::optional<std::string> writePng(const std::filesystem::path& path, cairo_surface_t* surface) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return std::string("cannot draw the picture: ") + cairo_status_to_string(cairo_surface_status(surface));
    std::string bytes;
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    // The whole PNG is encoded in memory first, so an encoding error returns before the target
    // path is touched.
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, append, &bytes);
    if (status != CAIRO_STATUS_SUCCESS) return std::string("cannot encode PNG: ") + cairo_status_to_string(status);
    return orlen::AtomicFile::write(path, bytes);
}

}  // namespace

QXPixels::Pixel QXPixels::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::optional<QXPixels> QXPixels::readPng(const std::filesystem::path& path) {
    Surface s(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    QXPixels out = toPixels(s.get());
    if (out.rgba.empty() && (out.width || out.height)) return std::nullopt;
    return out;
}

QXPixels QXRender::pixels(double width, double height, double scale, const Draw& draw) {
    // Tested ahead of render, which would otherwise hand back a blank picture of full size.
    if (!toolkitReady()) return {};
    Surface s = render(width, height, scale, draw);
    return toPixels(s.get());
}

std::optional<std::string> QXRender::png(const std::filesystem::path& path, double width, double height,
                                         double scale, const Draw& draw) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(width > 0) || !(height > 0) || !(scale > 0)) return std::string("the picture has no area");
    if (!toolkitReady()) return std::string("no display to draw with");
    Surface s = render(width, height, scale, draw);
    return writePng(path, s.get());
}

std::optional<std::string> QXRender::png(const std::filesystem::path& path, Gtk::Widget& widget, double scale) {
    if (!widget.get_mapped()) return std::string("the widget is not on screen");
    int w = widget.get_width(), h = widget.get_height();
    if (w <= 0 || h <= 0) return std::string("the widget has no area");
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    // The lambda borrows the paintable and the size by reference; render calls it before
    // returning, so the paintable may be released only afterwards.
    Surface s = render(w, h, scale, [&](Gtk::Snapshot& snap) {
        gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snap.gobj()), w, h);
    });
    g_object_unref(paintable);
    return writePng(path, s.get());
}

}  // namespace qx
