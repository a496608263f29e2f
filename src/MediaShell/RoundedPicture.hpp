#pragma once
// Artwork with its rounded corners baked in. A tile's artwork is clipped to a
// rounded rectangle, and a rounded clip is what costs the renderer most per
// pixel: through a whole grid of tiles, most of a scrolled frame. A texture
// whose corners are already transparent is drawn with no clip at all, so the
// artwork loader makes such a copy on its worker threads when a tile asks for
// a rounded picture (and keeps it in place of the plain one), and the blocks
// showing a glyph share one rounded card per size and colour. `cover` may run
// on any thread; `card` on the main loop.
//
// GTK's cairo renderer (the one windows get on a software OpenGL) copies a
// texture's pixels into a new image surface every time it draws it; these
// pictures also carry an image surface over their own pixels, which a block
// drawn by that renderer paints directly.
#include <cairo.h>
#include <glibmm/refptr.h>
#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>

#include "MediaShell/RGB.hpp"

namespace orlen {

struct RoundedPicture {
    // How much of the pixel at (x, y) (its corner, in pixels from the
    // rectangle's top-left) lies inside a `width` × `height` rectangle whose
    // corners are rounded at `radius`: 1 inside, 0 outside, a share across
    // the curve.
    static double coverage(int x, int y, int width, int height, double radius);

    // `picture` cover-filled into `width` × `height` pixels (its middle when it
    // is larger one way) with the corners rounded at `radius` pixels; null when
    // covering would scale it (the caller clips instead).
    static Glib::RefPtr<Gdk::Texture> cover(const Glib::RefPtr<Gdk::Pixbuf>& picture, int width, int height,
                                            double radius);

    // A `width` × `height` card of `color` with its corners rounded at `radius`.
    static Glib::RefPtr<Gdk::Texture> card(int width, int height, double radius, const RGB& color);

    // The image surface sharing the pixels of a texture made here (`cover`,
    // `card`); none for any other texture. It lives as long as the texture.
    static cairo_surface_t* surfaceOf(const Glib::RefPtr<Gdk::Texture>& texture);
};

}  // namespace orlen
