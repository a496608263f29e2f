#pragma once
// A node showing a texture, drawn alike by every renderer. GTK 4.8's
// software renderer converts every pixel of a texture to its own layout
// afresh each time it draws the texture node (through floating point), so a
// page of posters, symbols and kept pictures pays that again at every
// scroll step. For that renderer the node paints the texture's pixels kept
// beside the texture as a cairo image instead (made once; they go with the
// texture), as the renderer fills a texture node: pixel for pixel the same
// where the texture is shown on whole pixels at its size or shrunk by a whole
// factor (the kept pictures, posters loaded at twice their size). Other
// renderers, and other placings, keep the texture node. Main thread only.
#include <gsk/gsk.h>
#include <gtk/gtk.h>

namespace qx {

// `texture` stretched over `area`, for `owner`'s window; a plain texture
// node where `owner` is in no window.
GskRenderNode* textureNode(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area);
// The same for what `renderer` draws (none: a plain texture node).
GskRenderNode* textureNode(GskRenderer* renderer, GdkTexture* texture, const graphene_rect_t& area);

// For a picture drawn over `area` of a piece `width` × `height` points of
// `owner` (clipped to the piece), a copy of `texture` as that renderer draws
// it there, shrunk once to the piece's pixels at `owner`'s scale: drawn with
// textureNode over the whole piece it paints the same pixels, kept, at every
// frame (but for a step of one or two in a few, along sharp edges, where the
// renderer's fixed-point placing of the picture rounds the other way). None (the texture is drawn as it is) where `owner` is drawn by
// another renderer or in no window, where the texture is magnified, or where
// it already lands on whole pixels at its size or shrunk by a whole factor.
// A new reference.
GdkTexture* drawnCopy(GtkWidget* owner, GdkTexture* texture, const graphene_rect_t& area, int width, int height);
// The same for what `renderer` draws at `scale` pixels a point.
GdkTexture* drawnCopy(GskRenderer* renderer, int scale, GdkTexture* texture, const graphene_rect_t& area, int width,
                      int height);

}  // namespace qx
