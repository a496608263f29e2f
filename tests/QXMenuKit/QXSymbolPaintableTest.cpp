/*
 * Draws the kit's paintable and the icon theme's icon through one helper, so both meet the same
 * snapshot, scale, colours and cairo renderer, then compares them as serialised render nodes and
 * as raw pixels. A second test covers the names and the size that give no paintable. The
 * comparison needs a display and a theme that has the icon.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "QXMenuKit/QXSymbolPaintable.hpp"

namespace {

// Both members stay empty when the paintable records nothing.
struct Drawn {
    std::string nodes;                // the render nodes, textures and all, as GTK writes them
    std::vector<std::uint8_t> pixels;  // what the software renderer makes of them
};

// What a symbolic paintable lays down `size` square at `scale` in `colors`.
Drawn drawn(GdkPaintable* paintable, int size, int scale, const GdkRGBA (&colors)[4]) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // The scale is set before the symbol is laid down, so the symbol keeps its own units while the
    // output grows: 13 at scale 2 is drawn 13 wide and covers 26 pixels.
    gtk_snapshot_scale(snapshot, float(scale), float(scale));
    gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable), GDK_SNAPSHOT(snapshot), size, size,
                                             colors, 4);
    // This consumes the snapshot and gives null when nothing was recorded, hence the early return.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    Drawn out;
    if (!node) return out;
    GBytes* text = gsk_render_node_serialize(node);
    out.nodes.assign(static_cast<const char*>(g_bytes_get_data(text, nullptr)), g_bytes_get_size(text));
    g_bytes_unref(text);
    GskRenderer* renderer = gsk_cairo_renderer_new();
    EXPECT_TRUE(gsk_renderer_realize(renderer, nullptr, nullptr));
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(size * scale), float(size * scale));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    // 13 at scale 2 takes 26 * 26 * 4 = 2704 bytes, in rows of 104.
    out.pixels.resize(static_cast<size_t>(size * scale) * size * scale * 4);
    gdk_texture_download(texture, out.pixels.data(), static_cast<gsize>(size * scale) * 4);
    g_object_unref(texture);
    // GTK insists that a realized renderer is unrealized before its last reference goes.
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return out;
}

// The add button's symbol is the theme's list-add icon, pixel for pixel, at
// every size and scale and in every colour it is shown in.
TEST(QXSymbolPaintable, TheAddSymbolDrawsAsTheThemesIcon) {
    gtk_init();
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // Looking up a missing icon gives a fallback picture rather than null, so without this check
    // the comparison could run against the wrong drawing.
    ASSERT_TRUE(gtk_icon_theme_has_icon(theme, "list-add-symbolic")) << "the theme has no list-add icon";
    const GdkRGBA success{0.3f, 0.6f, 0.02f, 1}, warning{0.96f, 0.47f, 0.24f, 1}, error{0.8f, 0, 0, 1};
    const GdkRGBA foregrounds[] = {{1, 1, 1, 1}, {0.92f, 0.92f, 0.96f, 0.6f}, {0.1f, 0.1f, 0.1f, 1}, {0, 0.48f, 1, 0.85f}};
    for (int size : {13, 16, 9, 24, 32})
        for (int scale : {1, 2, 3})
            for (const GdkRGBA& fg : foregrounds) {
                // GTK reads symbolic colours by position: foreground, error, warning, success.
                const GdkRGBA colors[4] = {fg, error, warning, success};
                GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, "list-add-symbolic", nullptr, size, scale,
                                                                    GTK_TEXT_DIR_LTR, GtkIconLookupFlags(0));
                ASSERT_TRUE(icon);
                ASSERT_TRUE(gtk_icon_paintable_is_symbolic(icon));
                GdkPaintable* ours = qx::symbolPaintable("list-add", size, scale);
                ASSERT_TRUE(ours);
                EXPECT_EQ(gdk_paintable_get_intrinsic_width(ours), gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(icon)));
                EXPECT_EQ(gdk_paintable_get_intrinsic_height(ours), gdk_paintable_get_intrinsic_height(GDK_PAINTABLE(icon)));
                const Drawn want = drawn(GDK_PAINTABLE(icon), size, scale, colors);
                const Drawn got = drawn(ours, size, scale, colors);
                // Red and alpha are enough to tell the four foregrounds apart in a failure
                // message.
                const std::string at = std::to_string(size) + " px at scale " + std::to_string(scale) + ", colour " +
                                       std::to_string(fg.red) + "," + std::to_string(fg.alpha);
                EXPECT_EQ(got.nodes, want.nodes) << at;
                // Fatal, because the loop below indexes both buffers by the length of one.
                ASSERT_EQ(got.pixels.size(), want.pixels.size()) << at;
                int differ = 0, covered = 0;
                for (size_t i = 0; i < got.pixels.size(); ++i) {
                    differ += got.pixels[i] != want.pixels[i];
                    // Counts the wanted picture's non-zero alpha bytes, the fourth of each pixel
                    // on a little-endian machine. Two blank pictures would otherwise pass as
                    // equal.
                    covered += i % 4 == 3 && want.pixels[i] != 0;
                }
                EXPECT_EQ(differ, 0) << at;
                EXPECT_GT(covered, 0) << at << ": the icon draws nothing";
                g_object_unref(ours);
                g_object_unref(icon);
            }
}

// A name outside the table, or a symbol outside the shapes' subset, has no paintable.
TEST(QXSymbolPaintable, NoneForWhatTheShapesDoNotDraw) {
    for (const char* name : {"no.such.symbol", "gobackward.10", "dollarsign.circle.fill"}) {
        GdkPaintable* p = qx::symbolPaintable(name, 13, 1);
        EXPECT_EQ(p, nullptr) << name;
        // The check above does not stop the test, so a paintable returned by mistake is still
        // released.
        if (p) g_object_unref(p);
    }
    GdkPaintable* p = qx::symbolPaintable("list-add", 0, 1);
    EXPECT_EQ(p, nullptr) << "a size of 0";
    if (p) g_object_unref(p);
}

}  // namespace
