#include "QXMenuKit/QXPanelSurface.hpp"

#include <cstdio>
#include <functional>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXDisplayStyle.hpp"
#include "QXMenuKit/QXPaint.hpp"

namespace qx {

namespace {

std::string rgba(QXColor c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.4f)", static_cast<int>(c.r * 255 + 0.5),
                  static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5), c.a);
    return buf;
}

std::string px(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%gpx", v);
    return buf;
}

}  // namespace

QXCorners QXPanelSurface::corners(bool sheet) {
    return sheet ? QXCorners{sheetRadius, sheetRadius, 0, 0} : QXCorners::all(radius);
}

QXColor QXPanelSurface::fill(const QXResolved& r) {
    return r.material == QXMenuMaterial::glass ? r.t.panel.opacity(0.78) : r.t.panel;
}

double QXPanelSurface::borderWidth(const QXResolved& r) { return r.increasedContrast ? 1.5 : 1.0; }

QXColor QXPanelSurface::borderColor(const QXResolved& r) {
    return r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line;
}

std::vector<QXPanelSurface::Shadow> QXPanelSurface::shadows(bool sheet) {
    if (sheet) return {{QXColor{0, 0, 0, 0.28}, 0, -4, 20}};
    return {{QXColor{0, 0, 0, 0.16}, 0, 6, 16}, {QXColor{0, 0, 0, 0.06}, 0, 1, 3}};
}

void QXPanelSurface::paint(Gtk::Snapshot& s, const QXRect& rect, const QXResolved& r, bool sheet,
                           const std::function<void(Gtk::Snapshot&)>& content, bool composited) {
    const QXCorners c = corners(sheet);
    // The toolkit draws a box's shadows last-listed first, so the same order
    // gives the same picture as the style sheet.
    auto list = composited ? shadows(sheet) : std::vector<Shadow>{};
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        QXPaint::outsetShadow(s, rect, c, it->color, it->dx, it->dy, it->blur);
    QXPaint::roundedFill(s, rect, c, composited ? fill(r) : r.t.panel);
    QXPaint::insideStroke(s, rect, c, borderWidth(r), borderColor(r));
    if (content) {
        QXPaint::pushClip(s, rect, c);
        content(s);
        QXPaint::popClip(s);
    }
}

std::string QXPanelSurface::css(const std::string& cls, const QXResolved& r, bool sheet, bool composited) {
    const QXCorners c = corners(sheet);
    std::string shadow;
    if (composited)
        for (const auto& sh : shadows(sheet)) {
            if (!shadow.empty()) shadow += ", ";
            shadow += px(sh.dx) + " " + px(sh.dy) + " " + px(sh.blur) + " " + rgba(sh.color);
        }
    if (shadow.empty()) shadow = "none";
    const QXColor background = composited ? fill(r) : r.t.panel;
    std::string radii = px(c.topLeft) + " " + px(c.topRight) + " " + px(c.bottomRight) + " " + px(c.bottomLeft);
    return "popover." + cls +
           " { background: none; box-shadow: none; border: none; padding: 0; margin: 0; outline: none; }\n"
           "popover." + cls + " > arrow { min-width: 0; min-height: 0; border: none; background: none; }\n"
           "popover." + cls + " > contents { background: " + rgba(background) +
           "; background-image: none; border: " + px(borderWidth(r)) + " solid " + rgba(borderColor(r)) +
           "; border-radius: " + radii + "; box-shadow: " + shadow +
           "; padding: 0; margin: 0; min-width: 0; min-height: 0; outline: none; color: " + rgba(r.t.ink) +
           "; }\n";
}

std::string QXPanelSurface::popoverClass(GdkDisplay* display, const QXResolved& r) {
    // One class per look, named after its style sheet.
    const bool composited = display && gdk_display_is_composited(display);
    std::string body = css("X", r, false, composited);
    char name[32];
    std::snprintf(name, sizeof name, "qx-%zx", std::hash<std::string>()(body));
    QXDisplayStyle::install(
        display, name, [&] { return css(name, r, false, composited); }, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    return name;
}

}  // namespace qx
