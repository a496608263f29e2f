#pragma once
// Pictures of small drawings that many widgets show alike (a month's
// channel dots, its poster placeholders), each drawn once for a scale and
// kept by the display the widgets are on: a dot then costs each frame a copy
// of a few pixels, where a drawing of its own costs the software renderer a
// recording, its tracing and its compositing every frame, and a placeholder's
// two fills and scaled symbol cost it several times its copy. For small
// pictures only: a picture the size of a day's cell costs more to copy
// every frame than to trace. The display keeps the latest up to `budget` bytes. Main thread
// only.
#include <cstddef>
#include <functional>
#include <string>

#include <cairo.h>
#include <gdk/gdk.h>
#include <gsk/gsk.h>
#include <gtkmm/widget.h>

namespace orlen {

class CSPictures {
public:
    // Draws the picture in points, its top left at the origin.
    using Drawing = std::function<void(cairo_t*)>;
    // Records the picture in points, its top left at the origin.
    using Recording = std::function<void(GtkSnapshot*)>;
    static constexpr std::size_t budget = std::size_t(1) << 20;

    // A node `width` × `height` points at the origin showing the picture
    // `owner`'s display keeps under `key` for `owner`'s scale, drawn by
    // `draw` when it keeps none. The key names everything the drawing
    // depends on but the scale. Traced for a place on whole pixels (where the
    // widgets put it).
    static GskRenderNode* node(const Gtk::Widget& owner, const std::string& key, int width, int height,
                               const Drawing& draw);
    // The same node with the picture's top left at `at` (on whole points).
    static GskRenderNode* node(const Gtk::Widget& owner, const std::string& key, int width, int height,
                               const Drawing& draw, graphene_point_t at);
    // Whether `owner`'s origin falls on a whole pixel of its window's surface,
    // placed there by moves alone, at a scale of 1 and drawn by the software
    // renderer: there a kept picture drawn for a place on whole pixels shows
    // the pixels its drawing would lay down in its place.
    static bool onWholePixels(const Gtk::Widget& owner);
    // What `record` draws in `width` × `height` points at its origin, shown
    // at (`x`, `y`) of `owner`: a node to append at `owner`'s origin. The
    // picture is rendered by `owner`'s window's renderer for `owner`'s scale
    // and for where the area's corner falls within a pixel of the window (to a
    // 64th of a pixel), and kept under `key` with those, so that it is
    // drawn by a copy of whole pixels looking as the recording drawn there
    // would. Recorded afresh, and not kept, where `owner` is not in a window
    // or is placed in it by more than a move. The key names everything the
    // recording depends on.
    static GskRenderNode* placed(const Gtk::Widget& owner, const std::string& key, float x, float y, float width,
                                 float height, const Recording& record);
    // A colour exactly, for a key.
    static std::string colourKey(const GdkRGBA& colour);
};

}  // namespace orlen
