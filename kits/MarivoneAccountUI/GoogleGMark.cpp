/*
 * Draws the four-colour mark as vector paths with cairo. snapshot_vfunc gets a cairo context for
 * the widget's area and derives a scale from its size; draw then fills the shapes one by one, each
 * laid down by trace from its path text. Coordinates stay on the 48-unit grid until they are
 * handed to cairo, so the pen position and control points are kept unscaled.
 */
#include "MarivoneAccountUI/GoogleGMark.hpp"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include <gtkmm/snapshot.h>

namespace marivone {

namespace {

// The mark's four shapes as the provider publishes them, on the 48-unit grid.
constexpr std::string_view kShapes[4] = {
    // red
    "M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 "
    "6.19C12.43 13.72 17.74 9.5 24 9.5z",
    // blue
    "M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 "
    "7.09-10.36 7.09-17.65z",
    // yellow
    "M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 "
    "7.54 2.56 10.78l7.97-6.19z",
    // green
    "M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 "
    "6.19C6.51 42.62 14.62 48 24 48z",
};

// Walks the path commands the shapes use (M, L, H, V, C, S and Z, each also
// relative) onto `cr`, every coordinate times `scale`.
void trace(cairo_t* cr, std::string_view d, double scale) {
    std::size_t at = 0;
    auto skip = [&] {
        while (at < d.size() && (d[at] == ' ' || d[at] == ',')) ++at;
    };
    auto number = [&] {
        skip();
        const char* start = d.data() + at;
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        at += static_cast<std::size_t>(end - start);
        return value;
    };
    // x, y is the pen; cx, cy the last curve's second control point; startX, startY the start of
    // the subpath, to which Z returns.
    double x = 0, y = 0, cx = 0, cy = 0, startX = 0, startY = 0;
    char command = 0;
    while (true) {
        skip();
        if (at >= d.size()) break;
        // Without a new letter the last command repeats: the red shape's first C is followed by
        // twelve numbers, which make two curves.
        if (std::isalpha(static_cast<unsigned char>(d[at]))) command = d[at++];
        const bool relative = std::islower(static_cast<unsigned char>(command));
        // Fixed before the pen moves, since both control points and the end of a relative curve
        // count from where the curve began.
        const double ox = relative ? x : 0, oy = relative ? y : 0;
        switch (std::toupper(static_cast<unsigned char>(command))) {
        case 'M':
            x = ox + number();
            y = oy + number();
            startX = cx = x;
            startY = cy = y;
            cairo_move_to(cr, x * scale, y * scale);
            command = relative ? 'l' : 'L';
            break;
        case 'L':
            x = ox + number();
            y = oy + number();
            // With the control point on the pen, an S that follows mirrors it onto the pen itself.
            cx = x;
            cy = y;
            cairo_line_to(cr, x * scale, y * scale);
            break;
        case 'H':
            x = ox + number();
            cx = x;
            cy = y;
            cairo_line_to(cr, x * scale, y * scale);
            break;
        case 'V':
            y = oy + number();
            cx = x;
            cy = y;
            cairo_line_to(cr, x * scale, y * scale);
            break;
        case 'C':
        case 'S': {
            // A smooth curve's first control mirrors the last curve's second one.
            const bool smooth = std::toupper(static_cast<unsigned char>(command)) == 'S';
            // With the pen at 10 and the last control at 7, the mirrored one is 13. The number()
            // calls stay out of the cairo call because each advances the reading position, and the
            // order in which function arguments are evaluated is not fixed.
            const double x1 = smooth ? 2 * x - cx : ox + number();
            const double y1 = smooth ? 2 * y - cy : oy + number();
            const double x2 = ox + number(), y2 = oy + number();
            x = ox + number();
            y = oy + number();
            cairo_curve_to(cr, x1 * scale, y1 * scale, x2 * scale, y2 * scale, x * scale, y * scale);
            cx = x2;
            cy = y2;
            break;
        }
        case 'Z':
            cairo_close_path(cr);
            x = cx = startX;
            y = cy = startY;
            break;
        default: return;  // a command the shapes do not use
        }
    }
}

}  // namespace

GoogleGMark::GoogleGMark() {
    set_can_target(false);
    set_focusable(false);
    // The mark says nothing of its own to assistive technologies.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void GoogleGMark::draw(cairo_t* cr, double scale) {
    for (int i = 0; i < 4; ++i) {
        // colors goes in the order of kShapes, one 0xRRGGBB value each: 0xFF8000 gives 1.0, about
        // 0.502 and 0.
        const unsigned c = colors[i];
        cairo_new_path(cr);
        trace(cr, kShapes[i], scale);
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        cairo_fill(cr);
    }
}

void GoogleGMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width(), h = get_height();
    if (w <= 0 || h <= 0) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    // The smaller side sets the scale, so the mark keeps its proportions: 24 by 32 gives 0.5, a 24
    // by 24 mark from the top left corner.
    draw(cr, std::min(w, h) / 48.0);
    // The context is the caller's to release, and releasing it finishes the drawing.
    cairo_destroy(cr);
}

}  // namespace marivone
