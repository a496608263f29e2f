#pragma once
// The glowing insertion line of a drag: 2 points thick in the palette's
// signed-in colour with a soft glow of the same colour, vertical beside an
// item or horizontal between rows. The home grid draws it 11 points before
// the tile a drag is over; the sidebar between its rows.
#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Snapshot;
}

namespace orlen {

struct DropLine {
    static constexpr double thickness = 2;
    static constexpr double cornerRadius = 1;
    static constexpr double glowOpacity = 0.6;
    static constexpr double glowRadius = 3;
    // Where the line stands before a home tile, and its inset from the tile's top and bottom.
    static constexpr double tileOffset = -11;
    static constexpr double tileInset = 6;

    Palette palette;
    bool vertical = true;

    // The line's own rectangle in `offered`: its full height (vertical) or
    // width (horizontal), 2 points the other way, from the offered origin.
    qx::QXRect frame(const qx::QXRect& offered) const;
    void paint(Gtk::Snapshot& s, const qx::QXRect& offered) const;
    // The vertical line before a tile whose frame is `tile`.
    static qx::QXRect beforeTile(const qx::QXRect& tile);
};

}  // namespace orlen
