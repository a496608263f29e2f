/*
 * Measures and paints the box of a field, and wraps it in a widget that only displays it. The
 * owner hands over a whole new face, and the view keeps it, asks for layout or drawing as needed,
 * and paints it with the theme resolved from its environment at each snapshot. Measuring and
 * painting use the same insets and glyph slots, so a change to one must be made in the other.
 */
#include "QXMenuKit/QXFieldFace.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"

namespace qx {

namespace {
constexpr double kGlyph = 16;
constexpr double kSpacing = 8;
constexpr double kDisabledOpacity = 0.55;
}  // namespace

double QXFieldFace::naturalWidth() const {
    // Each glyph present takes 16 plus a gap of 8. With both glyphs and text 50.2 wide: 21 + 50.2
    // + 24 + 24 = 119.2, rounded up to 120 so the text is not cut short.
    double w = insetLeading + insetTrailing + QXText::measure(QXText::layout(text, QXFont::system(font))).width;
    if (leading) w += kGlyph + kSpacing;
    if (trailing) w += kGlyph + kSpacing;
    return std::ceil(w);
}

double QXFieldFace::height() const {
    // Measures a fixed sample with an ascender and a descender, so the height depends on the font
    // and not on the text, even when that is empty. A sample 18 high gives 8 + 18 + 8 = 34, which
    // the minimum raises to 38.
    const double text = QXText::measure(QXText::layout("Ag", QXFont::system(font))).height;
    return std::max(minHeight, std::ceil(insetTop + std::max(text, kGlyph) + insetBottom));
}

void QXFieldFace::paint(Gtk::Snapshot& s, const QXRect& rect, const QXResolved& r) const {
    // Fades the finished face as one group; the matching pop at the end must run under the same
    // condition.
    if (disabled) QXPaint::pushOpacity(s, kDisabledOpacity);
    const double radius = r.t.radius;
    QXPaint::roundedFill(s, rect, radius, r.t.panel);
    const double border = r.increasedContrast ? 1.5 : 1.0;
    // The ring's accent colour takes precedence over the contrast colour, though the contrast
    // width of 1.5 still applies.
    const QXColor borderColor = ringed() ? r.t.accent : r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line;
    QXPaint::insideStroke(s, rect, radius, border, borderColor);
    if (ringed()) QXPaint::ring(s, rect, radius, 6, r.t.accentSoft);
    double x = rect.x + insetLeading;
    double right = rect.maxX() - insetTrailing;
    const QXRect content{rect.x, rect.y + insetTop, rect.width, std::max(0.0, rect.height - insetTop - insetBottom)};
    if (leading) {
        QXPaint::glyph(s, *leading, {x, content.y, kGlyph, content.height}, kGlyph, 2, r.t.muted);
        x += kGlyph + kSpacing;
    }
    if (trailing) {
        // Only a down chevron turns, by half, so that it points up while the field is open.
        const double turns = open && *trailing == QXGlyph::chevronDown ? 0.5 : 0;
        QXPaint::glyph(s, *trailing, {right - kGlyph, content.y, kGlyph, content.height}, kGlyph, 2, r.t.muted, turns);
        right -= kGlyph + kSpacing;
    }
    // x and right have been moved in past the glyphs; a box too narrow for them leaves the text a
    // width of zero, not a negative one.
    QXPaint::text(s, text, QXFont::system(font), {x, content.y, std::max(0.0, right - x), content.height},
                  placeholder ? r.t.muted : r.t.ink);
    if (disabled) QXPaint::popOpacity(s);
}

QXFieldFaceView::QXFieldFaceView() : Glib::ObjectBase("QXFieldFaceView") {
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // Pointer events pass through to whatever lies behind or around the view.
    set_can_target(false);
    QXEnvironment::redrawOnChange(*this);
}

void QXFieldFaceView::setFace(QXFieldFace face) {
    // Compared before the move, which overwrites the old face.
    const bool resize = face.text != face_.text || face.font != face_.font;
    face_ = std::move(face);
    if (resize) queue_resize();
    queue_draw();
}

Gtk::SizeRequestMode QXFieldFaceView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void QXFieldFaceView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Room for both glyph slots whether used or not: 11 + 10 + 2 × 24 = 69. Text is not
        // counted, so it may be squeezed.
        minimum = static_cast<int>(QXFieldFace::insetLeading + QXFieldFace::insetTrailing + 2 * (kGlyph + kSpacing));
        natural = std::max(minimum, static_cast<int>(face_.naturalWidth()));
    } else {
        minimum = natural = static_cast<int>(face_.height());
    }
}

void QXFieldFaceView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    face_.paint(*snapshot, {0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())},
                QXEnvironment::of(*this).resolved());
}

}  // namespace qx
