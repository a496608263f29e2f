#include "OrlenApp/Permissions/QXCapabilityArt.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qx {

namespace flowart {

namespace {

void set(const Ctx& cr, const QXWizardColor& color, double opacity = 1) {
    cr->set_source_rgba(color.red, color.green, color.blue, color.opacity * opacity);
}

void strokeStyle(const Ctx& cr) {
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::Context::LineCap::BUTT);
    cr->set_line_join(Cairo::Context::LineJoin::MITER);
    cr->set_miter_limit(10);
    cr->unset_dash();
}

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

// A flowing arrow's stroke along the current path.
void flow(const Ctx& cr, const QXWizardColor& accent, double t) {
    strokeStyle(cr);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_dash(std::vector<double>{5, 5}, dashPhase(t));
    set(cr, accent);
    cr->stroke();
    cr->unset_dash();
}

}  // namespace

double pulse(double t, double lag) { return (std::sin(2 * std::numbers::pi * (t / 5.5 - lag)) + 1) / 2; }

double breathing(double t, double lag) { return 0.55 + 0.45 * pulse(t, lag); }

double dashPhase(double t) { return -std::fmod(13 * t, 1000.0); }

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

void monitor(const Ctx& cr, double x, double y, double w, double h, const QXWizardColor& color) {
    strokeStyle(cr);
    roundedRect(cr, x, y, w, h, 7);
    set(cr, color);
    cr->stroke();
    cr->move_to(x + w / 2, y + h);
    cr->line_to(x + w / 2, y + h + 9);
    set(cr, color, 0.65);
    cr->stroke();
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->move_to(x + 0.34 * w, y + h + 9);
    cr->line_to(x + 0.66 * w, y + h + 9);
    cr->stroke();
}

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
    const double bw = std::min(0.31 * W, 170.0), bh = 0.62 * bw;
    monitor(cr, cx - 46 - bw, cy - bh / 2, bw, bh, c.line);
    roundedRect(cr, cx + 46, cy - bh / 2, bw, bh, 7);
    cr->set_source_rgba(c.accent.red, c.accent.green, c.accent.blue, c.accent.opacity * tint(c.dark, 0.13, 0.09));
    cr->fill();
    monitor(cr, cx + 46, cy - bh / 2, bw, bh, c.accent);
    cr->move_to(cx - 58, cy);
    cr->line_to(cx + 62, cy);
    flow(cr, c.accent, t);
    drawArrowHead(cr, cx + 63, cy, c.accent);
    if (showsPointer) pointer(cr, cx - 30, cy - 3, c);
}

void QXCapabilityArt::drawListening(const Ctx& cr, double W, double H, double t, const QXDiagramColors& c) {
    const double cx = W / 2, cy = H / 2;
    const double pi = std::numbers::pi;
    strokeStyle(cr);
    roundedRect(cr, cx - 108, cy - 30, 24, 44, 12);
    cr->set_source_rgba(c.accent.red, c.accent.green, c.accent.blue, c.accent.opacity * tint(c.dark, 0.16, 0.11));
    cr->fill_preserve();
    cr->set_source_rgba(c.accent.red, c.accent.green, c.accent.blue, c.accent.opacity);
    cr->stroke();
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->begin_new_sub_path();
    cr->arc(cx - 96, cy + 4, 20, 0, pi);
    cr->stroke();
    cr->move_to(cx - 96, cy + 24);
    cr->line_to(cx - 96, cy + 34);
    cr->stroke();
    ripple(cr, cx - 50, cy, {26, 44, 62}, -0.9075712110370514, 0.9075712110370514, {0.85, 0.63, 0.41}, c.accent, t);
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::crossing(const QXDiagramColors& c, bool showsPointer,
                                                      FlowCanvas::Options o) {
    return std::make_unique<FlowCanvas>(
        [c, showsPointer](const Ctx& cr, double w, double h, double t) { drawCrossing(cr, w, h, t, c, showsPointer); },
        std::move(o));
}

std::unique_ptr<FlowCanvas> QXCapabilityArt::listening(const QXDiagramColors& c, FlowCanvas::Options o) {
    return std::make_unique<FlowCanvas>(
        [c](const Ctx& cr, double w, double h, double t) { drawListening(cr, w, h, t, c); }, std::move(o));
}

}  // namespace qx
