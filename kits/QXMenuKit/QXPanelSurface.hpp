#pragma once
// The look of every popup panel: its shape (radius 14; a sheet rounds only
// its top corners, radius 18), its fill by the style's material, its border
// and its two shadows. Live popovers get it as a style sheet generated for the
// resolved style; still renders draw it with the same numbers through the
// painter below, so both come out alike. Corners are circular.
#include <functional>
#include <string>

#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXResolved.hpp"

namespace Gtk {
class Snapshot;
}
typedef struct _GdkDisplay GdkDisplay;

namespace qx {

struct QXPanelSurface {
    static constexpr double radius = 14;
    static constexpr double sheetRadius = 18;

    struct Shadow {
        QXColor color;
        double dx, dy, blur;
    };

    static QXCorners corners(bool sheet);
    // `panel`, or `panel` at 0.78 for glass (there is no system glass here).
    static QXColor fill(const QXResolved& r);
    // The visible border: 1 in `line`, or 1.5 in `ink` at 0.45 under
    // increased contrast.
    static double borderWidth(const QXResolved& r);
    static QXColor borderColor(const QXResolved& r);
    // The shadows in the order they are applied (a sheet has one).
    static std::vector<Shadow> shadows(bool sheet);

    // The surface filling `rect`, with `content` (when given) drawn on it
    // inside the shape's clip; `composited` false draws it as a display
    // without a compositor shows it.
    static void paint(Gtk::Snapshot& s, const QXRect& rect, const QXResolved& r, bool sheet,
                      const std::function<void(Gtk::Snapshot&)>& content = {}, bool composited = true);

    // The style sheet giving `popover.<cls> > contents` this look. Without a
    // compositor a surface's transparent edge shows black, so there the
    // shadows are left out and glass is drawn opaque.
    static std::string css(const std::string& cls, const QXResolved& r, bool sheet = false, bool composited = true);
    // The class name for popovers with this look on `display`; its style
    // sheet is put on the display the first time the look is asked for there.
    static std::string popoverClass(GdkDisplay* display, const QXResolved& r);
};

}  // namespace qx
