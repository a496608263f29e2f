/*
 * Draws the battery notice and its battery symbol from a few plain values, in points from the
 * top-left corner. The widget's snapshot and the PNG writer both go through BatteryCard::draw, so
 * the screen and the pictures cannot drift apart. The texts come from the same small methods for
 * drawing and for the spoken label.
 */
#include "Television/BatteryCard.hpp"

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXText.hpp"

namespace orlen {

using qx::QXColor;
using qx::QXFont;
using qx::QXPaint;
using qx::QXPath;
using qx::QXPoint;
using qx::QXRect;
using qx::QXText;

namespace {

QXColor qxColor(const RGB& c) { return {c.r, c.g, c.b, 1}; }

// A quadratic curve from the path's current point `from`, as the cubic that
// traces the same line.
void quadTo(QXPath& path, QXPoint from, QXPoint control, QXPoint end) {
    // Each cubic control lies two thirds of the way from its end point to the quadratic's control.
    // From (0, 0) by (3, 0) to (3, 3) this gives (2, 0) and (3, 1).
    const QXPoint c1{from.x + 2.0 / 3.0 * (control.x - from.x), from.y + 2.0 / 3.0 * (control.y - from.y)};
    const QXPoint c2{end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y)};
    path.curveTo(c1, c2, end);
}

}  // namespace

QXPath BatteryOutline::path(const QXRect& r) {
    // Inset by 1.25, half the 2.5 stroke, so that the line stays inside the rectangle. With the
    // nub, the stroke's right edge lies 1.25 + 41.5 + 5 + 1.25 = 49 from the left.
    const QXRect b{r.minX() + 1.25, r.minY() + 1.25, 41.5, r.height - 2.5};
    // Top and bottom of the nub: 7 and 17 in a rectangle 24 tall.
    const double t = r.midY() - 5, u = r.midY() + 5;
    QXPath p;
    // Runs from the top edge round by the right side and the nub. quadTo cannot read the path's
    // current point, so its `from` must repeat the end of the line before it; change the two
    // together.
    p.moveTo({b.minX() + 5, b.minY()});
    p.lineTo({b.maxX() - 5, b.minY()});
    quadTo(p, {b.maxX() - 5, b.minY()}, {b.maxX(), b.minY()}, {b.maxX(), b.minY() + 5});
    p.lineTo({b.maxX(), t});
    p.lineTo({b.maxX() + 5 - 1.5, t});
    quadTo(p, {b.maxX() + 5 - 1.5, t}, {b.maxX() + 5, t}, {b.maxX() + 5, t + 1.5});
    p.lineTo({b.maxX() + 5, u - 1.5});
    quadTo(p, {b.maxX() + 5, u - 1.5}, {b.maxX() + 5, u}, {b.maxX() + 5 - 1.5, u});
    p.lineTo({b.maxX(), u});
    p.lineTo({b.maxX(), b.maxY() - 5});
    quadTo(p, {b.maxX(), b.maxY() - 5}, {b.maxX(), b.maxY()}, {b.maxX() - 5, b.maxY()});
    p.lineTo({b.minX() + 5, b.maxY()});
    quadTo(p, {b.minX() + 5, b.maxY()}, {b.minX(), b.maxY()}, {b.minX(), b.maxY() - 5});
    p.lineTo({b.minX(), b.minY() + 5});
    quadTo(p, {b.minX(), b.minY() + 5}, {b.minX(), b.minY()}, {b.minX() + 5, b.minY()});
    p.close();
    return p;
}

double BatteryGlyph::fillWidth(double fraction) {
    // NaN needs its own test, as std::max(NaN, 5.0) would return NaN. Below 5/36, about 14%, the
    // fill stays at 5: a fraction of 0.1 would give 3.6, while 0.5 gives 18.
    if (std::isnan(fraction) || fraction <= 0) return 5;
    if (fraction > 1) return 36;
    return std::max(36 * fraction, 5.0);
}

void BatteryGlyph::draw(Gtk::Snapshot& s, QXPoint origin) const {
    const QXColor c = qxColor(color);
    // A closed outline: its caps never show; the joins meet tangent curves.
    QXPaint::stroke(s, BatteryOutline::path({origin.x, origin.y, width, height}), c, qx::QXStroke{2.5, true, 10});
    const double fill = fillWidth(fraction);
    // The 14-tall fill sits 5 below the top of the 24-tall symbol. At its widest it ends at 5 + 36
    // = 41, just short of the stroke's inner edge at 41.5.
    QXPaint::roundedFill(s, {origin.x + 5, origin.y + (height - 14) / 2, fill, 14},
                         qx::QXCorners{2.5, 0, 0, 2.5}, c);
}

std::string BatteryCard::title() const { return atFloor ? "Plug in this computer now" : "Plug in to keep watching"; }

std::string BatteryCard::detail() const {
    return atFloor ? "Sleeps in one minute" : "At " + std::to_string(floor) + "%, this computer goes to sleep";
}

std::string BatteryCard::percentText() const { return std::to_string(percent) + "%"; }

// With percent 18 and floor 10: "Plug in to keep watching. At 10%, this computer goes to sleep.
// Battery 18%".
std::string BatteryCard::spoken() const {
    return title() + ". " + detail() + ". " + (preview ? "Preview. " : "") + "Battery " + percentText();
}

void BatteryCard::draw(Gtk::Snapshot& s) const {
    // A card whose palette pointer is null is drawn in the dark palette.
    const Palette& pal = p ? *p : Palette::dark();
    const QXRect frame{0, 0, width, height};
    QXPaint::roundedFill(s, frame, 18, qxColor(pal.surface));
    QXPaint::insideStroke(s, frame, 18, 1.5, QXColor{1, 1, 1, 0.22});

    const double leading = 24, trailing = 22.5, spacing = 20;
    // Divided by 100.0, since integer division would give 0 for any charge below 100. The symbol's
    // top is at (100 - 24) / 2 = 38.
    BatteryGlyph{percent / 100.0, pal.signedIn}.draw(s, {leading, (height - BatteryGlyph::height) / 2});

    // The texts, leading-aligned, centred as one column.
    auto titleLayout = QXText::layout(title(), QXFont::system(24, 600));
    auto detailLayout = QXText::layout(detail(), QXFont::system(19, 400));
    const auto titleSize = QXText::measure(titleLayout);
    const auto detailSize = QXText::measure(detailLayout);
    const double textX = leading + BatteryGlyph::width + spacing;
    // With a title 30 tall and a detail 24 tall, the column is 60 with its gap of 6, so it starts
    // at 20 and the detail at 56.
    double y = (height - (titleSize.height + 6 + detailSize.height)) / 2;
    QXPaint::text(s, titleLayout, {textX, y}, qxColor(pal.textPrimary));
    QXPaint::text(s, detailLayout, {textX, y + titleSize.height + 6}, qxColor(pal.textPrimary));

    // The percentage, trailing-aligned, under "Preview" when previewing.
    QXFont digits = QXFont::system(21, 600);
    // Digits of equal width, so the number takes the same room at 18% as at 19%.
    digits.monospacedDigits = true;
    auto percentLayout = QXText::layout(percentText(), digits);
    const auto percentSize = QXText::measure(percentLayout);
    // The right edge of the percentage and of "Preview", at 540 - 22.5 = 517.5; each line starts
    // its own measured width before it.
    const double right = width - trailing;
    if (preview) {
        auto previewLayout = QXText::layout("Preview", QXFont::system(12, 600));
        const auto previewSize = QXText::measure(previewLayout);
        const double top = (height - (previewSize.height + 2 + percentSize.height)) / 2;
        QXPaint::text(s, previewLayout, {right - previewSize.width, top}, qxColor(pal.signedIn));
        QXPaint::text(s, percentLayout, {right - percentSize.width, top + previewSize.height + 2},
                      qxColor(pal.textPrimary));
    } else {
        QXPaint::text(s, percentLayout, {right - percentSize.width, (height - percentSize.height) / 2},
                      qxColor(pal.textPrimary));
    }
}

std::optional<std::string> BatteryCard::writePng(const std::filesystem::path& file, double scale,
                                                 bool& rendered) const {
    // A first render just to learn whether anything is drawn at all; the picture is drawn again
    // for the file. A failure with `rendered` true therefore means that writing failed.
    const auto pixels = qx::QXRender::pixels(width, height, scale, [&](Gtk::Snapshot& s) { draw(s); });
    rendered = pixels.width > 0 && pixels.height > 0 && !pixels.rgba.empty();
    if (!rendered) return std::string("no picture was drawn");
    auto failure = qx::QXRender::png(file, width, height, scale, [&](Gtk::Snapshot& s) { draw(s); });
    return failure;
}

// The name registers a GType for this widget. ObjectBase is a virtual base, so this class has to
// initialise it itself.
BatteryCardView::BatteryCardView(BatteryCard card) : Glib::ObjectBase("OrlenBatteryCard"), card_(card) {
    set_can_focus(false);
    set_focusable(false);
    // Pointer events pass through to whatever lies under the card.
    set_can_target(false);
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::START);
    const std::string label = card_.spoken();
    // The label is set once, as the card never changes after construction; showing other values
    // takes a new view. The -1 ends the argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

Gtk::SizeRequestMode BatteryCardView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void BatteryCardView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    // Minimum and natural are equal, so the card is neither squeezed nor given a preferred larger
    // size; -1 below means no baseline.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? int(BatteryCard::width) : int(BatteryCard::height);
    minimumBaseline = naturalBaseline = -1;
}

void BatteryCardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) { card_.draw(*snapshot); }

}  // namespace orlen
