#pragma once
// A symbol of the table (QXSymbol) as a symbolic paintable, for a GtkImage in
// the place of a symbolic icon of the theme: its coverage rasterised from its
// shapes (QXSymbolShapes) at its size times the window's scale, drawn in the
// CSS colours as GTK draws its symbolic icons (a colour matrix over a texture
// that is black but for its opacity), so the pixels are those of the theme's
// icon where the symbol is drawn as that icon is, with no SVG library loaded.
#include <string_view>

#include <gtk/gtk.h>

namespace Gtk {
class Image;
}

namespace qx {

// A new reference to the symbol `name` `size` pixels square at `scale`;
// none for a name that is unknown or drawn outside the shapes' subset.
GdkPaintable* symbolPaintable(std::string_view name, int size, int scale);

// Shows the symbol in `image`, `size` pixels square, at the image's scale
// factor and again whenever that changes. False (the image left as it was)
// where symbolPaintable has none.
bool showSymbol(Gtk::Image& image, std::string_view name, int size);

}  // namespace qx
