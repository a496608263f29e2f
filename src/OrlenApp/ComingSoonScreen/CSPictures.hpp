#pragma once
// Pictures of small drawings that many widgets show alike (a month's
// channel dots), each drawn once for a scale and kept by the display the
// widgets are on: a dot then costs each frame a copy of a few pixels, where
// a drawing of its own costs the software renderer a recording, its tracing
// and its compositing every frame. For small pictures only: the software
// renderer copies a picture out of its texture every frame, which for a
// frame the size of a day's cell costs more than tracing it. The pictures
// are drawn at the widget's scale, for a place on whole pixels (where the
// widgets put them). The display keeps the latest up to `budget` bytes.
// Main thread only.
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
    static constexpr std::size_t budget = std::size_t(1) << 20;

    // A node `width` × `height` points at the origin showing the picture
    // `owner`'s display keeps under `key` for `owner`'s scale, drawn by
    // `draw` when it keeps none. The key names everything the drawing
    // depends on but the scale.
    static GskRenderNode* node(const Gtk::Widget& owner, const std::string& key, int width, int height,
                               const Drawing& draw);
    // A colour exactly, for a key.
    static std::string colourKey(const GdkRGBA& colour);
};

}  // namespace orlen
