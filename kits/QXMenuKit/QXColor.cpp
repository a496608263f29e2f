/*
 * Converts a token colour into the toolkit's own, opacity becoming its alpha.
 */
#include "QXMenuKit/QXColor.hpp"

#include <gdkmm/rgba.h>

namespace qx {

Gdk::RGBA QXColor::rgba() const { return Gdk::RGBA(r, g, b, a); }

}  // namespace qx
