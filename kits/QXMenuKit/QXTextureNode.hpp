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

}  // namespace qx
