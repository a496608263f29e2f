/*
 * Draws small line diagrams with Cairo, such as screens, a calendar or a menu bar, several of them
 * with moving dashes and breathing outlines. A draw routine works only from the canvas size, the
 * time `t` and the colours, and keeps nothing between frames, so the same inputs give the same
 * picture. The factories at the end wrap a routine in a FlowCanvas as its drawing callback. The
 * helpers leave their line style and source colour set on the context, so the order of calls
 * matters: a shape either resets the style with `strokeStyle` or relies on what the step before
 * left. Y grows downward, so arc angles run clockwise.
 */
#include "OrlenApp/Permissions/QXCapabilityArt.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qx {

namespace flowart {

namespace {

// `opacity` multiplies the colour's own opacity instead of replacing it: a colour at 0.5 set with
// 0.5 is painted at 0.25.
void set(const Ctx& cr, const QXWizardColor& color, double opacity = 1) {
    cr->set_source_rgba(color.red, color.green, color.blue, color.opacity * opacity);
}

// Resets the whole stroke style, dashes included, so that round caps or a dash pattern from an
// earlier shape do not carry over. Callers that want something else change it after this call,
// since calling it later would undo their change.
void strokeStyle(const Ctx& cr) {
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::Context::LineCap::BUTT);
    cr->set_line_join(Cairo::Context::LineJoin::MITER);
    cr->set_miter_limit(10);
    cr->unset_dash();
}

// The radius is held to half the shorter side, so a large one gives a capsule and the arcs never
// overlap. Cairo joins the four corner arcs with straight lines, which form the sides. The new
// sub-path keeps a line from being drawn from the previous current point to the first corner.
void roundedRect(const Ctx& cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    const double pi = std::numbers::pi;
    cr->begin_new_sub_path();
    cr->arc(x + w - r, y + r, r, -pi / 2, 0);
    cr->arc(x + w - r, y + h - r, r, 0, pi / 2);
    cr->arc(x + r, y + h - r, r, pi / 2, pi);
    cr->arc(x + r, y + r, r, pi, 3 * pi / 2);
    cr->close_path();
}

// Fills the current path with `fill` at `fillOpacity` and strokes it in `stroke` at `strokeOpacity`.
void fillStroke(const Ctx& cr, const QXWizardColor& fill, double fillOpacity, const QXWizardColor& stroke,
                double strokeOpacity = 1) {
    set(cr, fill, fillOpacity);
    // The path has to survive the fill, because the stroke below follows the same outline; that
    // stroke then clears it.
    cr->fill_preserve();
    set(cr, stroke, strokeOpacity);
    cr->stroke();
}

// Takes a diameter, not a radius, and only adds the path; the caller fills or strokes it.
void disc(const Ctx& cr, double cx, double cy, double diameter) {
    cr->begin_new_sub_path();
    cr->arc(cx, cy, diameter / 2, 0, 2 * std::numbers::pi);
}

// A flowing arrow's stroke along the current path.
void flow(const Ctx& cr, const QXWizardColor& accent, double t) {
    strokeStyle(cr);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    // The negative, growing offset moves the dashes along the path in the direction it was drawn,
    // so the order of the path's points decides which way the arrow flows. The round caps add 1 at
    // each end of a dash, so 5 on and 5 off looks like 7 and 3.
    cr->set_dash(std::vector<double>{5, 5}, dashPhase(t));
    set(cr, accent);
    cr->stroke();
    cr->unset_dash();
}

}  // namespace

// Needs a current point, which is the curve's start. On one axis, from 0 with the control at 30
// and the end at 60, the cubic's controls come out at 20 and 40.
void quadTo(const Ctx& cr, double controlX, double controlY, double x, double y) {
    // Cairo draws cubics: the quadratic's control at two thirds from each end.
    double x0 = 0, y0 = 0;
    cr->get_current_point(x0, y0);
    cr->curve_to(x0 + 2.0 / 3 * (controlX - x0), y0 + 2.0 / 3 * (controlY - y0), x + 2.0 / 3 * (controlX - x),
                 y + 2.0 / 3 * (controlY - y), x, y);
}

// Swings between 0 and 1 once every 5.5 units of `t`, starting from 0.5. `lag` is a share of the
// cycle, not a time: 0.18 puts the wave 0.99 units of `t` behind.
double pulse(double t, double lag) { return (std::sin(2 * std::numbers::pi * (t / 5.5 - lag)) + 1) / 2; }

// Keeps the pulse between 0.55 and 1, so a breathing outline dims but never vanishes. At `t` 0
// without lag it is 0.775.
double breathing(double t, double lag) { return 0.55 + 0.45 * pulse(t, lag); }

// The width at which a monitor of height `ratio` times width, centred in `H`, still has room for
// its stand. For ratio 0.62 and H 120 it is 96 / 0.62, about 154.8: the frame is 96 high, so 48
// and the 12 below it make exactly half of 120. H must be over 24 for a positive width.
double monitorWidthFitting(double ratio, double H) {
    // Half the height on each side of the middle: half the frame, then the
    // 9 px stand, its foot's stroke and a pixel clear.
    return (H - 2 * (9 + 1 + 2)) / ratio;
}

// Wrapping at 1000 keeps the number small without a visible jump, because 1000 is a whole number
// of the 10 unit dash periods used by `flow`. A different dash pattern there needs a wrap that its
// period also divides.
double dashPhase(double t) { return -std::fmod(13 * t, 1000.0); }

// An open chevron that points right, with its tip at `tipX` and its wings 13 behind. The callers
// end their dashed line a little short of the tip.
void drawArrowHead(const Ctx& cr, double tipX, double y, const QXWizardColor& color) {
    strokeStyle(cr);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    cr->move_to(tipX - 13, y - 6);
    cr->line_to(tipX, y);
    cr->line_to(tipX - 13, y + 6);
    set(cr, color);
    cr->stroke();
}

// `h` is the frame alone: the stand reaches 9 further down, plus the foot's stroke, so a caller
// that fits the picture to a height must allow for it. Only outlines are drawn, so a tinted screen
// has to be filled beforehand. Round caps are still set on return.
void monitor(const Ctx& cr, double x, double y, double w, double h, const QXWizardColor& color) {
    strokeStyle(cr);
    roundedRect(cr, x, y, w, h, 7);
    set(cr, color);
    cr->stroke();
    cr->move_to(x + w / 2, y + h);
    cr->line_to(x + w / 2, y + h + 9);
    set(cr, color, 0.65);
    cr->stroke();
    // The foot keeps the 0.65 opacity set for the stand, and spans the middle 0.32 of the width.
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->move_to(x + 0.34 * w, y + h + 9);
    cr->line_to(x + 0.66 * w, y + h + 9);
    cr->stroke();
}

// (x, y) is not the tip, which lies 8 above it. The outline is dark in dark mode and light in
// light mode, against the ink fill, and is stroked last so that it covers the fill's edge.
void pointer(const Ctx& cr, double x, double y, const QXDiagramColors& c) {
    cr->move_to(x, y - 8);
    cr->line_to(x + 10, y + 6);
    cr->line_to(x + 4, y + 6);
    cr->line_to(x + 2, y + 12);
    cr->close_path();
    set(cr, c.ink);
    cr->fill_preserve();
    cr->set_line_width(1.5);
    cr->set_line_cap(Cairo::Context::LineCap::BUTT);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    cr->unset_dash();
    if (c.dark) cr->set_source_rgba(0, 0, 0, 0.5);
    else cr->set_source_rgba(1, 1, 1, 0.9);
    cr->stroke();
}

void ripple(const Ctx& cr, double cx, double cy, const double (&radii)[3], double from, double to,
            const double (&bases)[3], const QXWizardColor& accent, double t) {
    for (int i = 0; i < 3; ++i) {
        strokeStyle(cr);
        cr->set_line_cap(Cairo::Context::LineCap::ROUND);
        cr->begin_new_sub_path();
        cr->arc(cx, cy, radii[i], from, to);
        set(cr, accent, bases[i] * breathing(t, 0.18 * i));
        cr->stroke();
    }
}

}  // namespace flowart

using namespace flowart;

void QXCapabilityArt::drawCrossing(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c,
                                   bool showsPointer) {
    const double cx = W / 2, cy = H / 2;
    // At W 600, 0.31 of the width is 186, so the cap of 170 applies and the height is 105.4. The
    // inner edges of the screens stay 92 apart at every width.
    const double bw = std::min(0.31 * W, 170.0), bh = 0.62 * bw;
    monitor(cr, cx - 46 - bw, cy - bh / 2, bw, bh, c.line);
    // The tint needs its own path and fill before the frame, because `monitor` only strokes and
    // the fill uses up the path.
    roundedRect(cr, cx + 46, cy - bh / 2, bw, bh, 7);
    cr->set_source_rgba(c.accent.red, c.accent.green, c.accent.blue, c.accent.opacity * tint(c.dark, 0.13, 0.09));
    cr->fill();
    monitor(cr, cx + 46, cy - bh / 2, bw, bh, c.accent);
    // The arrow begins 12 inside the left screen and its tip ends 17 inside the right one, so it
    // reads as passing from one to the other.
    cr->move_to(cx - 58, cy);
    cr->line_to(cx + 62, cy);
    flow(cr, c.accent, t);
    drawArrowHead(cr, cx + 63, cy, c.accent);
    // Drawn last so that the pointer lies over the dashed line.
    if (showsPointer) pointer(cr, cx - 30, cy - 3, c);
}

void QXCapabilityArt::drawListening(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2;
    const double pi = std::numbers::pi;
    strokeStyle(cr);
    // A radius of 12 is half of the 24 width, so the shape is a full capsule, centred on cx - 96
    // like the arc and stem below.
    roundedRect(cr, cx - 108, cy - 30, 24, 44, 12);
    cr->set_source_rgba(c.accent.red, c.accent.green, c.accent.blue, c.accent.opacity * tint(c.dark, 0.16, 0.11));
    cr->fill_preserve();
    cr->set_source_rgba(c.accent.red, c.accent.green, c.accent.blue, c.accent.opacity);
    cr->stroke();
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->begin_new_sub_path();
    // From 0 to pi the arc runs through the bottom, since y grows downward. Its lowest point is cy
    // + 24, where the stem starts. The accent set for the capsule's outline still applies to both
    // strokes.
    cr->arc(cx - 96, cy + 4, 20, 0, pi);
    cr->stroke();
    cr->move_to(cx - 96, cy + 24);
    cr->line_to(cx - 96, cy + 34);
    cr->stroke();
    // The angles are 52 degrees either side of 0, so the arcs open to the right, away from the
    // capsule.
    ripple(cr, cx - 50, cy, {26, 44, 62}, -0.9075712110370514, 0.9075712110370514, {0.85, 0.63, 0.41}, c.accent, t);
}

void QXCapabilityArt::drawCapture(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2;
    // The smallest of three limits wins. At W 600 and H 120 they are 204, 190 and about 154.8, so
    // the height decides and the frame is 96 high. The shift of 34 to the left makes room for the
    // arrow and the sheet, which reach 104 past the frame.
    const double mw = std::min({0.34 * W, 190.0, monitorWidthFitting(0.62, H)}), mh = 0.62 * mw, x0 = cx - mw / 2 - 34;
    monitor(cr, x0, cy - mh / 2, mw, mh, c.line);
    const double sx = x0 + 0.16 * mw, sy = cy - 0.22 * mh, sw = 0.52 * mw, sh = 0.46 * mh;
    strokeStyle(cr);
    roundedRect(cr, sx, sy, sw, sh, 4);
    set(cr, c.accent, tint(c.dark, 0.2, 0.14));
    cr->fill_preserve();
    // Dashes are set only after the fill and cleared again before the corner dots, so they affect
    // this one outline.
    cr->set_dash(std::vector<double>{4, 3}, 0);
    set(cr, c.accent);
    cr->stroke();
    cr->unset_dash();
    // One dot of diameter 6 on each corner of the dashed rectangle, filled with the accent that
    // its outline left set.
    for (double hx : {sx, sx + sw})
        for (double hy : {sy, sy + sh}) {
            disc(cr, hx, hy, 6);
            cr->fill();
        }
    cr->move_to(x0 + mw + 10, cy);
    cr->line_to(x0 + mw + 52, cy);
    flow(cr, c.accent, t);
    drawArrowHead(cr, x0 + mw + 54, cy, c.accent);
    strokeStyle(cr);
    roundedRect(cr, x0 + mw + 62, cy - 20, 42, 40, 5);
    // Only the outline breathes; the fill keeps a steady tint.
    fillStroke(cr, c.accent, tint(c.dark, 0.16, 0.11), c.accent, breathing(t, 0));
}

// Has no moving part, so the time is ignored. The sizes are fixed: the row runs from cx - 150 to
// cx + 194 and does not shrink with the canvas.
void QXCapabilityArt::drawFiles(const Ctx& cr, double W, double H, double, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2, x0 = cx - 150;
    strokeStyle(cr);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    cr->move_to(x0, cy + 29);
    cr->line_to(x0, cy - 21);
    // The top edge rises by 8 between 0.42 and 0.52 of the 76 width, which gives the folder its
    // step.
    cr->line_to(x0 + 31.92, cy - 21);
    cr->line_to(x0 + 39.52, cy - 29);
    cr->line_to(x0 + 76, cy - 29);
    cr->line_to(x0 + 76, cy + 29);
    cr->close_path();
    set(cr, c.line);
    cr->stroke();
    strokeStyle(cr);
    const double opacities[] = {1, 0.78, 0.56};
    // The sheets sit 26 apart and are 20 wide, leaving gaps of 6. Their outlines fade from 1 to
    // 0.56 away from the folder, while the fills stay equal.
    for (int i = 0; i < 3; ++i) {
        roundedRect(cr, x0 + 102 + 26 * i, cy - 16, 20, 28, 3);
        fillStroke(cr, c.accent, tint(c.dark, 0.16, 0.11), c.accent, opacities[i]);
    }
    drawArrowHead(cr, x0 + 208, cy, c.accent);
    strokeStyle(cr);
    roundedRect(cr, x0 + 226, cy - 36.5, 118, 73, 7);
    set(cr, c.accent, tint(c.dark, 0.13, 0.09));
    cr->fill();
    monitor(cr, x0 + 226, cy - 36.5, 118, 73, c.accent);
}

void QXCapabilityArt::drawArranging(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2;
    // At W 600 and H 120 the limits are 252, 230 and 160, so the screen is 160 by 96. It is moved
    // 40 to the right because the loose window stands up to 120 to its left.
    const double mw = std::min({0.42 * W, 230.0, monitorWidthFitting(0.6, H)}), mh = 0.6 * mw, x0 = cx - mw / 2 + 40;
    monitor(cr, x0, cy - mh / 2, mw, mh, c.line);
    // Two equal halves with three gaps of 7: for a width of 160 each is 69.5, and 7 + 69.5 + 7 +
    // 69.5 + 7 is 160 again.
    const double a = (mw - 21) / 2;
    strokeStyle(cr);
    cr->set_line_width(1.5);
    cr->set_dash(std::vector<double>{3, 3}, 0);
    roundedRect(cr, x0 + 7, cy - mh / 2 + 7, a, mh - 14, 4);
    set(cr, c.line, 0.7);
    cr->stroke();
    // Clears the dashes of the left half, so that the right half and the loose window get solid
    // outlines.
    strokeStyle(cr);
    roundedRect(cr, x0 + 14 + a, cy - mh / 2 + 7, a, mh - 14, 4);
    fillStroke(cr, c.accent, tint(c.dark, 0.22, 0.16), c.accent);
    roundedRect(cr, x0 - 120, cy - 25, 74, 50, 5);
    fillStroke(cr, c.accent, tint(c.dark, 0.14, 0.1), c.accent);
    cr->set_line_width(1.5);
    cr->move_to(x0 - 114, cy - 14);
    cr->line_to(x0 - 52, cy - 14);
    set(cr, c.accent, 0.6);
    cr->stroke();
    // The line starts 8 right of the loose window and crosses the dashed half. Its tip lands 0.42
    // of the way into the filled one.
    cr->move_to(x0 - 38, cy);
    cr->line_to(x0 + 14 + 1.4 * a, cy);
    flow(cr, c.accent, t);
    drawArrowHead(cr, x0 + 14 + 1.42 * a, cy, c.accent);
}

void QXCapabilityArt::drawBluetooth(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2;
    // The width is capped at 165, reached at W 550; the height of the canvas is not taken into
    // account.
    const double mw = std::min(0.3 * W, 165.0), mh = 0.62 * mw;
    monitor(cr, cx - 52 - mw, cy - mh / 2, mw, mh, c.line);
    strokeStyle(cr);
    roundedRect(cr, cx + 62, cy - 30, 44, 60, 10);
    fillStroke(cr, c.accent, tint(c.dark, 0.13, 0.09), c.accent);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    cr->move_to(cx + 84, cy - 15);
    cr->line_to(cx + 93.3, cy - 6.3);
    cr->line_to(cx + 74.7, cy + 6.3);
    cr->line_to(cx + 93.3, cy + 6.3);
    cr->line_to(cx + 74.7, cy - 6.3);
    cr->move_to(cx + 84, cy - 15);
    cr->line_to(cx + 84, cy + 15);
    set(cr, c.accent);
    cr->stroke();
    // The arcs start beside the left screen, whose edge is at cx - 52. The largest reaches cx - 2,
    // well short of the device at cx + 62.
    ripple(cr, cx - 50, cy, {20, 34, 48}, -0.8028514559173916, 0.8028514559173916, {0.85, 0.63, 0.41}, c.accent, t);
}

void QXCapabilityArt::drawCamera(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    // The camera's middle lies 22 right of the centre, to leave room for the arcs on its left,
    // which reach 126 from that middle.
    const double cx = W / 2, cy = H / 2, cc = cx + 22;
    strokeStyle(cr);
    roundedRect(cr, cc - 78, cy - 42, 156, 84, 12);
    fillStroke(cr, c.accent, tint(c.dark, 0.1, 0.07), c.line);
    roundedRect(cr, cc - 26, cy - 54, 46, 16, 5);
    set(cr, c.line);
    cr->stroke();
    // The lens is built from the outside in: a ring of 60, a tinted disc of 38 and a solid one of
    // 14. The order matters, as the small disc must lie over the larger.
    disc(cr, cc, cy, 60);
    set(cr, c.accent);
    cr->stroke();
    disc(cr, cc, cy, 38);
    set(cr, c.accent, tint(c.dark, 0.28, 0.2));
    cr->fill();
    disc(cr, cc, cy, 14);
    set(cr, c.accent);
    cr->fill();
    // The added 4.5 is half the diameter and turns a corner position into a centre. The dot takes
    // the accent already set.
    disc(cr, cc + 56 + 4.5, cy - 30 + 4.5, 9);
    cr->fill();
    // About 128 to 232 degrees, an even span round pi, so these arcs open to the left.
    ripple(cr, cc - 82, cy, {16, 30, 44}, 2.234021442552742, 4.049163864626845, {0.8, 0.59, 0.38}, c.accent, t);
}

void QXCapabilityArt::drawCalendar(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2;
    const double x0 = cx - 156, y0 = cy - 50;
    strokeStyle(cr);
    roundedRect(cr, x0, y0, 116, 100, 8);
    set(cr, c.line);
    cr->stroke();
    cr->move_to(x0, y0 + 24);
    cr->line_to(x0 + 116, y0 + 24);
    cr->stroke();
    cr->set_line_width(3);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    // The two rings sit at 0.3 and 0.7 of the 116 width. Both are gathered into one path and
    // stroked once, after the loop.
    for (double x : {x0 + 34.8, x0 + 81.2}) {
        cr->move_to(x, y0 - 7);
        cr->line_to(x, y0 + 5);
    }
    cr->stroke();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 5; ++col) {
            // The middle cell of the fifteen is the one picked out, by the accent and a slightly
            // rounder corner.
            const bool today = r == 1 && col == 2;
            // The steps of 19.2 and 64/3 are the cell's size plus a gap of 6 each way. The last
            // column ends at 102 of 116 and the last row at 90 of 100.
            roundedRect(cr, x0 + 12 + 19.2 * col, y0 + 32 + 64.0 / 3 * r, 13.2, 46.0 / 3, today ? 4 : 3);
            if (today) set(cr, c.accent);
            else set(cr, c.ink, 0.18);
            cr->fill();
        }
    cr->move_to(x0 + 128, cy);
    cr->line_to(x0 + 170, cy);
    flow(cr, c.accent, t);
    drawArrowHead(cr, x0 + 172, cy, c.accent);
    strokeStyle(cr);
    roundedRect(cr, x0 + 182, cy - 26, 52, 52, 12);
    fillStroke(cr, c.accent, tint(c.dark, 0.16, 0.11), c.accent, breathing(t, 0));
}

void QXCapabilityArt::drawMenuBar(const Ctx& cr, double W, double H, double, const QXDiagramColors& c) {
    // The picture is 56 high: 30 for the lifted icon and 26 for the bar. At H 120 the icon's top
    // is at 32 and the bar runs from 62 to 88, which leaves 32 above and below.
    const double bw = std::min(0.74 * W, 400.0), x0 = (W - bw) / 2, y0 = (H - 56) / 2 + 30;
    strokeStyle(cr);
    roundedRect(cr, x0, y0, bw, 26, 6);
    set(cr, c.line, tint(c.dark, 0.18, 0.12));
    cr->fill_preserve();
    cr->set_line_width(1.5);
    set(cr, c.line);
    cr->stroke();
    // Right to left; the third from the right is lifted out of its slot.
    for (int i = 0; i < 6; ++i) {
        // Steps of 26 from the right. With W 600 the bar ends at 500, so the first icon is at 471
        // and the skipped one at 419.
        const double x = x0 + bw - 29 - 26 * i;
        if (i == 2) continue;
        roundedRect(cr, x, y0 + 5.5, 15, 15, 3.5);
        set(cr, c.ink, tint(c.dark, 0.55, 0.45));
        cr->fill();
    }
    // Must repeat the formula above for slot 2, or the dashed outline would miss the gap left in
    // the row. `mid` is half of the icon's 15.
    const double lx = x0 + bw - 29 - 26 * 2, mid = lx + 7.5;
    strokeStyle(cr);
    cr->set_line_width(1.5);
    cr->set_dash(std::vector<double>{3, 3}, 0);
    roundedRect(cr, lx, y0 + 5.5, 15, 15, 3.5);
    set(cr, c.accent, 0.55);
    cr->stroke();
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->move_to(mid, y0 + 2.5);
    cr->line_to(mid, y0 - 11);
    set(cr, c.accent);
    cr->stroke();
    strokeStyle(cr);
    roundedRect(cr, lx, y0 - 30, 15, 15, 3.5);
    fillStroke(cr, c.accent, tint(c.dark, 0.28, 0.18), c.accent);
}

void QXCapabilityArt::drawLocation(const Ctx& cr, double W, double H, double, const QXDiagramColors& c) {
    const double pi = std::numbers::pi;
    // The map's middle lies slightly below the canvas's, at 0.52 of the height.
    const double cx = W / 2, cm = 0.52 * H;
    const double left = cx - 96, top = cm - 46, mapW = 192, mapH = 92;
    strokeStyle(cr);
    // The grid is gathered into one path and stroked before the frame, so the frame's outline
    // covers the ends of the lines.
    for (double f : {0.22, 0.5, 0.78}) {
        cr->move_to(left, top + f * mapH);
        cr->line_to(left + mapW, top + f * mapH);
        cr->move_to(left + f * mapW, top);
        cr->line_to(left + f * mapW, top + mapH);
    }
    set(cr, c.line, 0.45);
    cr->stroke();
    roundedRect(cr, left, top, mapW, mapH, 8);
    set(cr, c.line);
    cr->stroke();
    // The scale turns a unit circle into an ellipse with radii 42 and 30. It is undone before the
    // stroke, because a stroke under an uneven scale would be thicker sideways than upward; the
    // path itself keeps its shape.
    cr->save();
    cr->translate(cx, cm);
    cr->scale(42, 30);
    cr->begin_new_sub_path();
    cr->arc(0, 0, 1, 0, 2 * pi);
    cr->restore();
    set(cr, c.accent, tint(c.dark, 0.16, 0.11));
    cr->fill_preserve();
    cr->set_dash(std::vector<double>{4, 4}, 0);
    set(cr, c.accent, 0.7);
    cr->stroke();
    cr->unset_dash();
    // The pin starts at its point, curves up the left side to where the half circle begins, goes
    // over the top and comes down as a mirror image. Changing the radius of 13 means changing both
    // curves' ends as well, or the outline gets a kink.
    cr->move_to(cx, cm + 12);
    cr->curve_to(cx - 6, cm + 2, cx - 13, cm - 6, cx - 13, cm - 14);
    cr->arc(cx, cm - 14, 13, pi, 2 * pi);
    cr->curve_to(cx + 13, cm - 6, cx + 6, cm + 2, cx, cm + 12);
    cr->close_path();
    set(cr, c.accent);
    cr->fill();
    disc(cr, cx, cm - 14, 9);
    if (c.dark) cr->set_source_rgba(0, 0, 0, 0.55);
    else cr->set_source_rgba(1, 1, 1, 0.95);
    cr->fill();
}

void QXCapabilityArt::drawNotifications(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2;
    // At W 600 the width is capped at 226 and the height is about 117.5. The frame sits 5 above
    // the middle, as its stand hangs below it.
    const double mw = std::min(0.42 * W, 226.0), mh = 0.52 * mw, x0 = cx - mw / 2, y0 = cy - 5 - mh / 2;
    monitor(cr, x0, y0, mw, mh, c.line);
    strokeStyle(cr);
    cr->move_to(x0 + 6, y0 + 12);
    cr->line_to(x0 + mw - 6, y0 + 12);
    set(cr, c.line, 0.55);
    cr->stroke();
    // The banner runs from 0.42 to 0.94 of the screen's width. `my` is its middle line, 20 down
    // plus half of 32, and the mark, text bars and arrow are all placed from it.
    const double bx = x0 + 0.42 * mw, bw = 0.52 * mw, my = y0 + 20 + 16;
    roundedRect(cr, bx, y0 + 20, bw, 32, 7);
    fillStroke(cr, c.accent, tint(c.dark, 0.2, 0.14), c.accent, breathing(t, 0));
    roundedRect(cr, bx + 8, my - 8, 16, 16, 4);
    set(cr, c.accent);
    cr->fill();
    // The text area is the banner less 31 on the left and 11 on the right. The bars take 0.62 and
    // 0.4 of it.
    roundedRect(cr, bx + 31, my - 6, (bw - 42) * 0.62, 4, 2);
    set(cr, c.ink, 0.55);
    cr->fill();
    roundedRect(cr, bx + 31, my + 4, (bw - 42) * 0.4, 4, 2);
    set(cr, c.ink, 0.32);
    cr->fill();
    // Drawn from the right, so the dashes travel toward the screen.
    cr->move_to(x0 + mw + 44, my);
    cr->line_to(x0 + mw + 10, my);
    flow(cr, c.accent, t);
    strokeStyle(cr);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    // `drawArrowHead` only points right, so the mirrored head is drawn by hand with the same 13 by
    // 6 wings.
    cr->move_to(x0 + mw + 21, my - 6);
    cr->line_to(x0 + mw + 8, my);
    cr->line_to(x0 + mw + 21, my + 6);
    set(cr, c.accent);
    cr->stroke();
}

void QXCapabilityArt::drawTyping(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2, kx = cx - 125;
    strokeStyle(cr);
    roundedRect(cr, kx, cy - 34, 150, 68, 10);
    fillStroke(cr, c.accent, tint(c.dark, 0.08, 0.05), c.line);
    for (double top : {cy - 26, cy - 6})
        for (int i = 0; i < 6; ++i) {
            // Six keys of 16 at steps of 22.8 run from 10 to 140 in a body of 150, so the margins
            // match.
            const double x = kx + 10 + 22.8 * i;
            roundedRect(cr, x, top, 16, 12, 3);
            // Comparing doubles for equality works here because `top` comes from this very
            // expression. The last key of the upper row is filled with the accent and skips the
            // outline.
            if (top == cy - 26 && i == 5) {
                set(cr, c.accent);
                cr->fill();
                continue;
            }
            cr->set_line_width(1.5);
            set(cr, c.line);
            cr->stroke();
        }
    // The long key lines up with the row above, from the left edge of the second key at 32.8 to
    // the right edge of the fifth at 117.2.
    roundedRect(cr, kx + 32.8, cy + 14, 84.4, 12, 3);
    cr->set_line_width(1.5);
    set(cr, c.line);
    cr->stroke();
    cr->move_to(kx + 156, cy - 20);
    // The control and the end share one y, so the curve arrives level and meets the arrow head
    // without a bend.
    quadTo(cr, kx + 178, cy, kx + 189, cy);
    flow(cr, c.accent, t);
    drawArrowHead(cr, kx + 205, cy, c.accent);
    const double fx = kx + 206, right = fx + 44;
    strokeStyle(cr);
    roundedRect(cr, fx, cy - 21, 44, 42, 6);
    // The fill is a base plus a pulsing share: in dark mode it moves between 0.12 and 0.2, in
    // light mode between 0.08 and 0.14.
    const double f = c.dark ? 0.12 : 0.08, g = c.dark ? 0.08 : 0.06;
    fillStroke(cr, c.accent, f + g * pulse(t, 0), c.accent);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->move_to(fx + 10, cy + 4);
    cr->line_to(right - 16, cy + 4);
    cr->move_to(right - 13, cy - 6);
    cr->line_to(right - 13, cy + 8);
    cr->stroke();
}

// The menu grows with the label once that passes 74; a label of 100 gives 146.
double QXCapabilityArt::contextMenuWidth(double rowLabelWidth) { return std::max(120.0, rowLabelWidth + 46); }

// The label's width only sizes the menu; its text is not drawn here. The page is 46 wide and the
// menu starts 102 from the page's left, so the whole is mw + 102 wide and centred. A label of 100
// gives 248, with the page at cx - 124 and the menu at cx - 22.
void QXCapabilityArt::drawContextMenuRow(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c,
                                         double rowLabelWidth) {
    const double cx = W / 2, cy = H / 2;
    const double mw = contextMenuWidth(rowLabelWidth), x0 = cx - (mw + 102) / 2, mx = x0 + 102;
    strokeStyle(cr);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    cr->move_to(x0, cy - 29);
    cr->line_to(x0 + 33, cy - 29);
    cr->line_to(x0 + 46, cy - 16);
    cr->line_to(x0 + 46, cy + 29);
    cr->line_to(x0, cy + 29);
    cr->close_path();
    fillStroke(cr, c.accent, tint(c.dark, 0.1, 0.06), c.line);
    cr->set_line_width(1.5);
    cr->move_to(x0 + 33, cy - 29);
    cr->line_to(x0 + 33, cy - 16);
    cr->line_to(x0 + 46, cy - 16);
    set(cr, c.line);
    cr->stroke();
    strokeStyle(cr);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    for (double y : {cy - 3, cy + 7, cy + 17}) {
        cr->move_to(x0 + 9, y);
        cr->line_to(x0 + 37, y);
    }
    set(cr, c.ink, 0.28);
    cr->stroke();
    pointer(cr, x0 + 32, cy + 6, c);
    cr->move_to(x0 + 54, cy - 6);
    // The control shares the start's y, so the curve leaves the page level and then climbs to cy -
    // 33, the middle of the menu's first row.
    quadTo(cr, x0 + 72, cy - 6, x0 + 94, cy - 33);
    flow(cr, c.accent, t);
    drawArrowHead(cr, x0 + 96, cy - 33, c.accent);
    strokeStyle(cr);
    roundedRect(cr, mx, cy - 49.5, mw, 99, 8);
    if (c.dark) cr->set_source_rgba(1, 1, 1, 0.05);
    else cr->set_source_rgba(0, 0, 0, 0.03);
    cr->fill_preserve();
    set(cr, c.line);
    cr->stroke();
    // Four rows of 17 at steps of 22 take 83, which leaves 8 above and below in the menu's 99.
    const double top0 = cy - 41.5, mid0 = top0 + 8.5;
    roundedRect(cr, mx + 5, top0, mw - 10, 17, 4);
    set(cr, c.accent, tint(c.dark, 0.24, 0.18));
    cr->fill_preserve();
    cr->set_line_width(1.5);
    set(cr, c.accent, breathing(t, 0));
    cr->stroke();
    roundedRect(cr, mx + 12, mid0 - 4.5, 9, 9, 2);
    set(cr, c.accent);
    cr->fill();
    strokeStyle(cr);
    cr->set_line_width(2.5);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->move_to(mx + 27, mid0);
    cr->line_to(mx + mw - 14, mid0);
    set(cr, c.accent);
    cr->stroke();
    const double lengths[] = {0.74, 0.52, 0.63};
    // The plain rows follow the accented one and keep its 2.5 width and round caps. With a menu of
    // 146, the first is 0.74 of 120, or 88.8 long.
    for (int i = 1; i <= 3; ++i) {
        const double mid = top0 + 22 * i + 8.5;
        cr->move_to(mx + 12, mid);
        cr->line_to(mx + 12 + (mw - 26) * lengths[i - 1], mid);
    }
    set(cr, c.ink, 0.3);
    cr->stroke();
}

// Shared by the drawings that need nothing beyond size, time and colours. The colours are captured
// by copy, because the callback runs after the caller's reference may have gone. The callback also
// puts `t` before the colours, as the draw routines expect.
std::unique_ptr<FlowCanvas> QXCapabilityArt::canvas(DrawOf draw, const QXDiagramColors& c, FlowCanvas::Options o) {
    return std::make_unique<FlowCanvas>(
        [draw, c](const Ctx& cr, double w, double h, double t) { draw(cr, w, h, t, c); }, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::capture(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawCapture, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::files(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawFiles, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::arranging(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawArranging, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::bluetooth(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawBluetooth, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::camera(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawCamera, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::calendar(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawCalendar, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::crossing(const QXDiagramColors& c, bool showsPointer,
                                                      FlowCanvas::Options o) {
    // `showsPointer` is one argument more than `canvas` can pass on, so the callback is built here
    // and keeps its own copy of the flag.
    return std::make_unique<FlowCanvas>(
        [c, showsPointer](const Ctx& cr, double w, double h, double t) { drawCrossing(cr, w, h, t, c, showsPointer); },
        std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::listening(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawListening, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::menuBar(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawMenuBar, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::location(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawLocation, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::notifications(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawNotifications, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::typing(const QXDiagramColors& c, FlowCanvas::Options o) {
    return canvas(&drawTyping, c, std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::contextMenuRow(const QXDiagramColors& c, double rowLabelWidth,
                                                            FlowCanvas::Options o) {
    // The label's width is fixed when the canvas is made; a new label needs a new canvas.
    return std::make_unique<FlowCanvas>(
        [c, rowLabelWidth](const Ctx& cr, double w, double h, double t) {
            drawContextMenuRow(cr, w, h, t, c, rowLabelWidth);
        },
        std::move(o));
}

}  // namespace qx
