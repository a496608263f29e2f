#pragma once
// A node showing a texture, drawn alike by every renderer. GTK 4.8's
// software renderer converts every pixel of a texture to its own layout
// afresh each time it draws the texture node (through floating point), so a
// page of posters, symbols and kept pictures pays that again at every
// scroll step. For that renderer the node paints the texture's pixels kept
// beside the texture as a cairo image instead (made once; they go with the
// texture), as the renderer fills a texture node: pixel for pixel the same
// where the texture is shown at its size or shrunk by a whole factor each way
// (the kept pictures, posters loaded at twice their size, symbols rasterised
// at three times theirs), on whole pixels or between them. What the renderer
// lays down for each factor and each place between pixels is kept too, so a
// frame copies it rather than filtering the picture again, and the node that
// copies it is made once for each place it is put (the last few kept by the
// texture): the widgets that show one picture in one place share it. Other renderers,
// magnified or unevenly stretched pictures, and widgets drawn at another
// scale keep the texture node. Main thread only.
#include <gsk/gsk.h>
#include <gtk/gtk.h>

namespace qx {

// `texture` stretched over `area`, for `owner`'s window; a plain texture
// node where `owner` is in no window.
GskRenderNode* textureNode(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area);
// The same for what `renderer` draws (none: a plain texture node).
GskRenderNode* textureNode(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area);

// While one lives, the nodes textureNode makes for a widget are plain
// texture nodes: what is drawn meanwhile is drawn at another scale than its
// window's (a picture of it at twice its size), where kept pixels would be
// magnified. A widget in a window of a scale other than 1 always has plain
// ones. Counted on the default display; main thread only.
class DrawnAtAnotherScale {
public:
    DrawnAtAnotherScale();
    ~DrawnAtAnotherScale();
    DrawnAtAnotherScale(const DrawnAtAnotherScale&) = delete;
    DrawnAtAnotherScale& operator=(const DrawnAtAnotherScale&) = delete;
};

// For a picture drawn over `area` of a piece `width` × `height` points of
// `owner` (clipped to the piece), a copy of `texture` as that renderer draws
// it there, shrunk once to the piece's pixels: drawn with textureNode over the
// whole piece it paints the same pixels, kept, at every frame (but for a step
// of one or two in a few, along sharp edges, where the renderer's fixed-point
// placing of the picture rounds the other way). None (the texture is drawn as
// it is) where `owner` keeps no pixels (keepsPixels), where the texture is
// magnified, or where it already is at its size or shrunk by a whole factor.
// A new reference.
GdkTexture* drawnCopy(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area, int width, int height);
// The same for what `renderer` draws (at a scale of 1).
GdkTexture* drawnCopy(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area, int width, int height);
// Whether textureNode paints kept pixels for `owner` now: it is drawn by the
// software renderer, at its window's scale of 1. A copy made by drawnCopy is
// drawn only then (else the texture itself).
bool keepsPixels(GtkWidget* owner);

}  // namespace qx
