#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gsk/gsk.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXTextureNode.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace {

// A straight-alpha picture whose every pixel differs: colours, and
// coverage from clear to opaque (as a symbol's and a poster's edges are).
GdkTexture* picture(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = std::uint8_t(x * 255 / (w - 1));
            p[1] = std::uint8_t(y * 255 / (h - 1));
            p[2] = std::uint8_t((x * 7 + y * 13) % 256);
            p[3] = std::uint8_t(((x + y) * 255) / (w + h - 2));
        }
    GBytes* bytes = g_bytes_new(px.data(), px.size());
    GdkTexture* t = gdk_memory_texture_new(w, h, GDK_MEMORY_R8G8B8A8, bytes, std::size_t(w) * 4);
    g_bytes_unref(bytes);
    return t;
}

// `node` over an opaque ground, rendered by `renderer` into 64 × 64 pixels.
std::vector<std::uint8_t> rendered(GskRenderer* renderer, GskRenderNode* node) {
    const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, 64, 64);
    const GdkRGBA ground{0.2f, 0.3f, 0.4f, 1};
    GskRenderNode* parts[] = {gsk_color_node_new(&ground, &all), node};
    GskRenderNode* scene = gsk_container_node_new(parts, 2);
    GdkTexture* out = gsk_renderer_render_texture(renderer, scene, &all);
    std::vector<std::uint8_t> px(64 * 64 * 4);
    gdk_texture_download(out, px.data(), 64 * 4);
    g_object_unref(out);
    gsk_render_node_unref(scene);
    gsk_render_node_unref(parts[0]);
    return px;
}

// A shown window that the software renderer draws.
struct SoftwareWindow {
    Gtk::Window window;
    SoftwareWindow() {
        // The window's renderer is chosen as it is realized.
        const char* was = g_getenv("GSK_RENDERER");
        const std::string before = was ? was : "";
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        window.set_default_size(40, 40);
        window.set_visible(true);
        if (was)
            g_setenv("GSK_RENDERER", before.c_str(), TRUE);
        else
            g_unsetenv("GSK_RENDERER");
    }
    ~SoftwareWindow() { window.set_visible(false); }
    GtkWidget* widget() { return GTK_WIDGET(window.gobj()); }
    GskRenderer* renderer() { return gtk_native_get_renderer(GTK_NATIVE(window.gobj())); }
    bool up() {
        return orlen::MainQueue::runUntil([&] { return window.get_mapped(); }, 30) &&
               GSK_IS_CAIRO_RENDERER(renderer());
    }
};

// The software renderer draws the node that copies the kept pixels exactly
// as it draws the texture node, whole or shrunk by whole factors, on whole
// pixels or between them; a second drawing of the same texture reuses its
// pixels (kept once per factor and place between pixels). Magnified or
// stretched by other factors it stays the texture node.
TEST(QXTextureNode, SoftwareRendererDrawsTheKeptPixelsAsTheTexture) {
    ASSERT_TRUE(orlen::test::WmDisplay::shared().up());
    GskRenderer* renderer = gsk_cairo_renderer_new();
    ASSERT_TRUE(gsk_renderer_realize(renderer, nullptr, nullptr));
    GdkTexture* texture = picture(24, 18);
    struct Case {
        graphene_rect_t area;
        bool kept;
    };
    const Case cases[] = {
        {GRAPHENE_RECT_INIT(4, 6, 24, 18), true},         // as it is
        {GRAPHENE_RECT_INIT(3, 2, 12, 9), true},          // halved
        {GRAPHENE_RECT_INIT(5, 1, 8, 6), true},           // a third
        {GRAPHENE_RECT_INIT(7, 3, 24, 9), true},          // halved down only
        {GRAPHENE_RECT_INIT(9, 40, 4, 3), true},          // a sixth
        {GRAPHENE_RECT_INIT(1.5f, 2.25f, 48, 36), false},  // doubled, between pixels
        {GRAPHENE_RECT_INIT(10, 10, 30, 11), false},      // stretched unevenly
        {GRAPHENE_RECT_INIT(2.5f, 3, 24, 18), true},      // as it is, between pixels
        {GRAPHENE_RECT_INIT(4.5f, 5.5f, 8, 6), true},     // a third, between pixels
        {GRAPHENE_RECT_INIT(3.25f, 7.75f, 12, 9), true},  // halved, between pixels
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& [area, keptPixels] : cases) {
            SCOPED_TRACE(testing::Message() << "round " << round << " area " << area.origin.x << "," << area.origin.y
                                            << " " << area.size.width << "x" << area.size.height);
            GskRenderNode* kept = qx::textureNode(renderer, texture, area);
            EXPECT_EQ(gsk_render_node_get_node_type(kept), keptPixels ? GSK_CAIRO_NODE : GSK_TEXTURE_NODE);
            GskRenderNode* plain = gsk_texture_node_new(texture, &area);
            EXPECT_EQ(rendered(renderer, kept), rendered(renderer, plain));
            gsk_render_node_unref(kept);
            gsk_render_node_unref(plain);
        }
    g_object_unref(texture);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
}

// Without a software renderer (none known, or an empty area) it stays the
// texture node every renderer draws.
TEST(QXTextureNode, OtherwiseATextureNode) {
    ASSERT_TRUE(orlen::test::WmDisplay::shared().up());
    GdkTexture* texture = picture(8, 8);
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, 8, 8), none = GRAPHENE_RECT_INIT(0, 0, 0, 8);
    GskRenderNode* node = qx::textureNode(static_cast<GskRenderer*>(nullptr), texture, area);
    EXPECT_EQ(gsk_render_node_get_node_type(node), GSK_TEXTURE_NODE);
    EXPECT_EQ(gsk_texture_node_get_texture(node), texture);
    gsk_render_node_unref(node);
    GskRenderNode* unwindowed = qx::textureNode(static_cast<GtkWidget*>(nullptr), texture, area);
    EXPECT_EQ(gsk_render_node_get_node_type(unwindowed), GSK_TEXTURE_NODE);
    gsk_render_node_unref(unwindowed);
    GskRenderer* renderer = gsk_cairo_renderer_new();
    ASSERT_TRUE(gsk_renderer_realize(renderer, nullptr, nullptr));
    GskRenderNode* empty = qx::textureNode(renderer, texture, none);
    EXPECT_EQ(gsk_render_node_get_node_type(empty), GSK_TEXTURE_NODE);
    gsk_render_node_unref(empty);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    g_object_unref(texture);
}

// In a window the software renderer draws, a widget's node copies the kept
// pixels; a picture of it drawn at twice its size (and a widget drawn while
// a DrawnAtAnotherScale lives) shows the texture node's pixels, not the kept
// ones magnified.
TEST(QXTextureNode, APictureAtAnotherScaleShowsTheTextureItself) {
    ASSERT_TRUE(orlen::test::WmDisplay::shared().up());
    Gtk::init_gtkmm_internals();
    SoftwareWindow shown;
    ASSERT_TRUE(shown.up());
    GtkWidget* owner = shown.widget();
    GdkTexture* texture = picture(24, 18);
    const graphene_rect_t area = GRAPHENE_RECT_INIT(4.5f, 3, 8, 6);  // a third, between pixels
    GskRenderNode* onScreen = qx::textureNode(owner, texture, area);
    EXPECT_EQ(gsk_render_node_get_node_type(onScreen), GSK_CAIRO_NODE);
    gsk_render_node_unref(onScreen);
    {
        qx::DrawnAtAnotherScale scaled;
        GskRenderNode* meanwhile = qx::textureNode(owner, texture, area);
        EXPECT_EQ(gsk_render_node_get_node_type(meanwhile), GSK_TEXTURE_NODE);
        gsk_render_node_unref(meanwhile);
    }
    auto picture = [&](double scale, bool throughTheKit) {
        return qx::QXRender::pixels(16, 12, scale, [&](Gtk::Snapshot& s) {
            GskRenderNode* node =
                throughTheKit ? qx::textureNode(owner, texture, area) : gsk_texture_node_new(texture, &area);
            gtk_snapshot_append_node(s.gobj(), node);
            gsk_render_node_unref(node);
        }).rgba;
    };
    EXPECT_EQ(picture(2, true), picture(2, false));
    EXPECT_EQ(picture(1, true), picture(1, false));
    g_object_unref(texture);
}

}  // namespace
