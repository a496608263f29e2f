#include "MenuKit/AccountRowLabel.hpp"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXText.hpp"

namespace orlen {

namespace {

qx::QXColor color(const RGB& c, double alpha = 1) { return {c.r, c.g, c.b, alpha}; }

constexpr double kEllipsisWidth = 16;

// The title's layout, one line, shortened in the middle to `width`.
Glib::RefPtr<Pango::Layout> titleLayout(const std::string& title, double width) {
    auto l = qx::QXText::layout(title, qx::QXFont::system(AccountRowLabel::titleSize, 500), std::max(1.0, width));
    pango_layout_set_ellipsize(l->gobj(), PANGO_ELLIPSIZE_MIDDLE);
    return l;
}

}  // namespace

std::string AccountRowLabel::spokenLabel() const {
    return state.signedIn ? "Orlen menu, signed in as " + state.title : std::string("Orlen menu, signed out");
}

double AccountRowLabel::height() const {
    const double text = qx::QXText::measure(titleLayout(state.title, 1000)).height;
    return std::max(badge, std::ceil(text));
}

void AccountRowLabel::paint(Gtk::Snapshot& s, const qx::QXRect& rect) const {
    const qx::QXColor primary = color(palette.textPrimary), secondary = color(palette.textSecondary);
    const double cy = rect.y + rect.height / 2;
    // The badge: a circle in the background colour ringed inside its edge by
    // 1 pt of the secondary text colour at 35 %, holding the initial (11 bold)
    // or a person (head and shoulders).
    const qx::QXRect circle{rect.x, cy - badge / 2, badge, badge};
    qx::QXPaint::roundedFill(s, circle, badge / 2, color(palette.background));
    if (state.initial) {
        qx::QXPaint::text(s, *state.initial, qx::QXFont::system(11, 700), circle, primary, qx::QXTextAlign::center);
    } else {
        const double cx = circle.x + badge / 2;
        qx::QXPaint::pushClip(s, circle, badge / 2);
        qx::QXPaint::roundedFill(s, {cx - 2.75, cy - 5.5, 5.5, 5.5}, 2.75, primary);
        qx::QXPaint::roundedFill(s, {cx - 5, cy + 1, 10, 7}, {4.5, 4.5, 1, 1}, primary);
        qx::QXPaint::popClip(s);
    }
    qx::QXPaint::insideStroke(s, circle, badge / 2, 1, color(palette.textSecondary, 0.35));

    // The title, then the flexible space, then the ellipsis at the end.
    const double titleX = rect.x + badge + spacing;
    const double titleWidth = std::max(0.0, rect.x + rect.width - kEllipsisWidth - spacing - titleX);
    auto l = titleLayout(state.title, titleWidth);
    const double th = qx::QXText::measure(l).height;
    qx::QXPaint::text(s, l, {titleX, cy - th / 2}, primary);
    const double ex = rect.x + rect.width - kEllipsisWidth;
    for (int i = 0; i < 3; ++i)
        qx::QXPaint::roundedFill(s, {ex + 1.5 + i * 5.0, cy - 1.25, 2.5, 2.5}, 1.25, secondary);
}

}  // namespace orlen
