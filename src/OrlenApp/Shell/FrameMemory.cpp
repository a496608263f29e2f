#include "Shell/FrameMemory.hpp"

#include <malloc.h>

#include <algorithm>
#include <string>

#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "Platform/Log.hpp"

namespace orlen {

namespace {

constexpr std::size_t page = 4096;
// The C library's own defaults (both thresholds) and its ceiling for the
// mapping threshold (4 MiB × sizeof(long)).
constexpr std::size_t libraryDefault = 128 * 1024;
constexpr std::size_t mmapCeiling = 4 * 1024 * 1024 * sizeof(long);
// Room above one frame for the allocator's own header and the image's row
// padding, so that a full frame falls below the threshold.
constexpr std::size_t frameSlack = 64 * 1024;
// Frame-sized images alive at once in a frame: GTK's paint image, a group or
// offscreen of the renderer, and the copy cairo uploads from.
constexpr std::size_t framesInFlight = 4;

std::size_t roundUp(std::size_t bytes) { return (bytes + page - 1) / page * page; }

}  // namespace

FrameMemory::Limits FrameMemory::limitsFor(std::size_t frameBytes) {
    if (frameBytes == 0) return {};
    const std::size_t threshold = roundUp(frameBytes + frameSlack);
    if (threshold > mmapCeiling) return {};
    return {.mmapThreshold = threshold, .trimThreshold = threshold * framesInFlight};
}

std::size_t FrameMemory::largestFrameBytes(GdkDisplay* display) {
    std::size_t largest = 0;
    GListModel* monitors = gdk_display_get_monitors(display);
    for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        const auto scale = static_cast<std::size_t>(std::max(gdk_monitor_get_scale_factor(monitor), 1));
        const std::size_t bytes =
            static_cast<std::size_t>(std::max(area.width, 0)) * scale * static_cast<std::size_t>(std::max(area.height, 0)) * scale * 4;
        largest = std::max(largest, bytes);
        g_object_unref(monitor);
    }
    return largest;
}

FrameMemory::~FrameMemory() {
    if (keeper_) cairo_surface_destroy(keeper_);
    if (tuned_) {
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(libraryDefault));
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(libraryDefault));
    }
}

void FrameMemory::adopt(Gtk::Window& window) { adopt(window.gobj()); }

void FrameMemory::adopt(GtkWindow* window) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    if (!renderer || !GSK_IS_CAIRO_RENDERER(renderer)) return;
    serve(gtk_widget_get_display(GTK_WIDGET(window)));
}

void FrameMemory::serve(GdkDisplay* display) {
    if (frameBytes_ || !display) return;
    frameBytes_ = largestFrameBytes(display);
    if (frameBytes_ == 0) return;

    if (const Limits limits = limitsFor(frameBytes_); limits.mmapThreshold) {
        tuned_ = mallopt(M_MMAP_THRESHOLD, static_cast<int>(limits.mmapThreshold)) == 1 &&
                 mallopt(M_TRIM_THRESHOLD, static_cast<int>(limits.trimThreshold)) == 1;
        if (!tuned_) Log::tagged("FrameMemory: ", "the allocator refused the thresholds for " + std::to_string(frameBytes_) + "-byte frames");
    }

    if (!GDK_IS_X11_DISPLAY(display)) return;
    // cairo sizes a new pool from its first image (eight times the next power
    // of two) and serves no image larger than that power of two from it, so
    // the first image is a full frame. The small image taken while it is held
    // lands in the same pool and keeps it from ever being empty, which is
    // what would destroy it; the full frame's pages, touched once here, are
    // the ones the frames reuse.
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const int screen = DefaultScreen(xdisplay);
    cairo_surface_t* root = cairo_xlib_surface_create(xdisplay, RootWindow(xdisplay, screen),
                                                      DefaultVisual(xdisplay, screen), 1, 1);
    const int side = static_cast<int>(std::min<std::size_t>(frameBytes_ / 4, 1u << 30));
    // A frame's worth of pixels as one row per 4096 pixels: only the byte
    // count sizes the pool.
    const int width = 4096, height = std::max(1, (side + width - 1) / width);
    cairo_surface_t* seed = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, width, height);
    keeper_ = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_surface_destroy(seed);
    cairo_surface_destroy(root);
    if (cairo_surface_status(keeper_) != CAIRO_STATUS_SUCCESS) {
        Log::tagged("FrameMemory: ", "no image to hold the shared-memory pool");
        cairo_surface_destroy(keeper_);
        keeper_ = nullptr;
    }
}

}  // namespace orlen
