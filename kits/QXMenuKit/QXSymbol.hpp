#pragma once
// The application's own symbols: one table of small symbolic SVG drawings
// named as the menus name them ("gearshape", "trash", ...). A symbol is drawn
// in one colour at any size, from its drawing rasterised once per size and
// colour and kept: with cairo from its shapes (QXSymbolShapes) where the
// drawing is inside their subset, else through gdk-pixbuf's SVG loader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXPath.hpp"

typedef struct _GdkTexture GdkTexture;

namespace Gtk {
class Snapshot;
class Widget;
}

namespace qx {

struct QXSymbol {
    // Whether the table has a symbol of this name.
    static bool exists(std::string_view name);
    static std::vector<std::string> names();
    // The SVG document of a symbol (24 × 24 but for a theme icon's copy,
    // drawn in black), empty when unknown.
    static std::string_view svg(std::string_view name);
    // The symbol's coverage rasterised `pixels` × `pixels` as draw shows it:
    // one byte a pixel, rows top to bottom; empty for an unknown name.
    static std::vector<std::uint8_t> coverage(std::string_view name, int pixels);
    // A new texture `width` × `height` of `coverage` (one byte a pixel, rows
    // top to bottom): `color` in every pixel, the coverage times its alpha
    // the pixel's opacity.
    static GdkTexture* coverageTexture(const std::vector<std::uint8_t>& coverage, int width, int height,
                                       QXColor color);
    // The symbol framed `size` × `size`, centred in `box`, in `color`. An
    // unknown name draws nothing and answers false.
    static bool draw(Gtk::Snapshot& s, std::string_view name, const QXRect& box, double size, QXColor color);
    // The same in `owner`'s window, through qx::textureNode: the software
    // renderer copies the symbol's pixels kept at their drawn size where the
    // box puts it on whole pixels, rather than shrinking its drawing again
    // at every frame.
    static bool draw(Gtk::Snapshot& s, const Gtk::Widget& owner, std::string_view name, const QXRect& box,
                     double size, QXColor color);
};

}  // namespace qx
