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
// frame copies it rather than filtering the picture again. Other renderers,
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

}  // namespace qx
