#pragma once
// The capability diagrams: small animated line drawings of what a permission
// lets the product do, drawn on a `FlowCanvas` at its time t. `accent` is the
// product's side and everything that moves, `ink` secondary marks, `line`
// the neutral surroundings; `dark` picks the stronger of two tints. The
// drawings are pure Cairo over the size and t and keep nothing.
#include <cairomm/context.h>
#include <memory>

#include "OrlenApp/Permissions/FlowCanvas.hpp"
#include "PermissionKit/QXWizardColor.hpp"

namespace qx {

struct QXDiagramColors {
    QXWizardColor accent;
    QXWizardColor ink;
    QXWizardColor line;
    bool dark = false;
};

// The drawing vocabulary the diagrams share.
namespace flowart {
using Ctx = Cairo::RefPtr<Cairo::Context>;
// The pulse with lag k: 0 to 1 over 5.5 s.
double pulse(double t, double lag);
// 0.55 + 0.45 * pulse.
double breathing(double t, double lag);
// The dash phase of a flowing arrow: dashes travel at 13 px/s.
double dashPhase(double t);
// The widest monitor of height `ratio` times its width whose frame, stand
// and strokes fit a surface `H` high, centred: the capture and arranging
// monitors would outgrow 132 px at their full widths.
double monitorWidthFitting(double ratio, double H);
// The tint a/b: a when dark, else b.
inline double tint(bool dark, double a, double b) { return dark ? a : b; }
// A quadratic curve from the current point through its control point to (x, y).
void quadTo(const Ctx& cr, double controlX, double controlY, double x, double y);
void drawArrowHead(const Ctx& cr, double tipX, double y, const QXWizardColor& color);
void monitor(const Ctx& cr, double x, double y, double w, double h, const QXWizardColor& color);
void pointer(const Ctx& cr, double x, double y, const QXDiagramColors& c);
// Three arcs of one centre brightening outwards.
void ripple(const Ctx& cr, double cx, double cy, const double (&radii)[3], double from, double to,
            const double (&bases)[3], const QXWizardColor& accent, double t);
}  // namespace flowart

struct QXCapabilityArt {
    static void drawCrossing(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c,
                             bool showsPointer);
    static void drawListening(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawCapture(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawFiles(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawArranging(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawBluetooth(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawCamera(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawCalendar(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawMenuBar(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawLocation(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawNotifications(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    static void drawTyping(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c);
    // `rowLabelWidth`: the product's row label the menu must fit.
    static void drawContextMenuRow(const flowart::Ctx& cr, double W, double H, double t, const QXDiagramColors& c,
                                   double rowLabelWidth);
    // The context menu's width: the label and its margins, never under 120.
    static double contextMenuWidth(double rowLabelWidth);

    static std::unique_ptr<FlowCanvas> crossing(const QXDiagramColors& c, bool showsPointer, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> listening(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> capture(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> files(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> arranging(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> bluetooth(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> camera(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> calendar(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> menuBar(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> location(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> notifications(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> typing(const QXDiagramColors& c, FlowCanvas::Options o);
    static std::unique_ptr<FlowCanvas> contextMenuRow(const QXDiagramColors& c, double rowLabelWidth,
                                                      FlowCanvas::Options o);

private:
    using DrawOf = void (*)(const flowart::Ctx&, double, double, double, const QXDiagramColors&);
    static std::unique_ptr<FlowCanvas> canvas(DrawOf draw, const QXDiagramColors& c, FlowCanvas::Options o);
};

}  // namespace qx
