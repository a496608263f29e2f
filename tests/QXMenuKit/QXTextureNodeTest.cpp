#include <cstdint>
#include <cstdlib>
#include <string>
#include <iterator>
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
    // The first round's nodes, by case: a node of kept pixels is made once
    // for each place and shared by the later drawings there.
    std::vector<GskRenderNode*> first;
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& [area, keptPixels] = cases[i];
            SCOPED_TRACE(testing::Message() << "round " << round << " area " << area.origin.x << "," << area.origin.y
                                            << " " << area.size.width << "x" << area.size.height);
            GskRenderNode* kept = qx::textureNode(renderer, texture, area);
            EXPECT_EQ(gsk_render_node_get_node_type(kept), keptPixels ? GSK_CAIRO_NODE : GSK_TEXTURE_NODE);
            GskRenderNode* plain = gsk_texture_node_new(texture, &area);
            EXPECT_EQ(rendered(renderer, kept), rendered(renderer, plain));
            if (round == 0) {
                first.push_back(gsk_render_node_ref(kept));
            } else if (keptPixels) {
                EXPECT_EQ(kept, first[i]) << "the same place made its node again";
            }
            gsk_render_node_unref(kept);
            gsk_render_node_unref(plain);
        }
    for (GskRenderNode* n : first) gsk_render_node_unref(n);
    g_object_unref(texture);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
}

// A picture cover-filled into a piece by other factors is shrunk once to the
// piece's pixels: the copy drawn over the piece paints what the texture node
// paints there, clipped to the rounded piece, and takes the kept pixels' node. None where the texture already lands on
// whole pixels, where it is magnified (sampled otherwise there), for no
// software renderer, or for an empty piece.
TEST(QXTextureNode, DrawnCopyPaintsWhatTheRendererPaints) {
    ASSERT_TRUE(orlen::test::WmDisplay::shared().up());
    GskRenderer* renderer = gsk_cairo_renderer_new();
    ASSERT_TRUE(gsk_renderer_realize(renderer, nullptr, nullptr));
    GdkTexture* texture = picture(74, 108);
    struct Case {
        graphene_rect_t area;  // within a piece of width x height
        int width, height;
    };
    // 74 x 108 covering 20 x 30 (by 3.6) and 40 x 60 (by 1.8), as a poster
    // wider than its place.
    const float k = 30.0f / 108;
    const Case cases[] = {
        {GRAPHENE_RECT_INIT((20 - 74 * k) / 2, 0, 74 * k, 30), 20, 30},
        {GRAPHENE_RECT_INIT((40 - 148 * k) / 2, 0, 148 * k, 60), 40, 60},
        {GRAPHENE_RECT_INIT(0, -3.5f, 25, 108.0f * 25 / 74), 25, 29},  // taller than its place
    };
    for (const auto& [area, w, h] : cases) {
        SCOPED_TRACE(testing::Message() << "area " << area.origin.x << "," << area.origin.y << " "
                                        << area.size.width << "x" << area.size.height);
        GdkTexture* copy = qx::drawnCopy(renderer, texture, area, w, h);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(gdk_texture_get_width(copy), w);
        EXPECT_EQ(gdk_texture_get_height(copy), h);
        const graphene_rect_t piece = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
        GskRenderNode* kept = qx::textureNode(renderer, copy, piece);
        EXPECT_EQ(gsk_render_node_get_node_type(kept), GSK_CAIRO_NODE);
        GskRenderNode* plain = gsk_texture_node_new(texture, &area);
        // Placed off the origin, rounded as a poster.
        auto placed = [&](GskRenderNode* node) {
            GskRoundedRect shape;
            gsk_rounded_rect_init_from_rect(&shape, &piece, 5);
            GskRenderNode* clipped = gsk_rounded_clip_node_new(node, &shape);
            const graphene_point_t off = GRAPHENE_POINT_INIT(3, 2);
            GskTransform* t = gsk_transform_translate(nullptr, &off);
            GskRenderNode* moved = gsk_transform_node_new(clipped, t);
            gsk_transform_unref(t);
            gsk_render_node_unref(clipped);
            return moved;
        };
        GskRenderNode* keptPlaced = placed(kept);
        GskRenderNode* plainPlaced = placed(plain);
        // The same, but for a step of one in a few values where the
        // renderer's fixed-point placing of a picture between pixels rounds
        // the other way.
        const auto copied = rendered(renderer, keptPlaced), direct = rendered(renderer, plainPlaced);
        ASSERT_EQ(copied.size(), direct.size());
        std::size_t stepped = 0;
        for (std::size_t i = 0; i < copied.size(); ++i) {
            EXPECT_LE(std::abs(int(copied[i]) - int(direct[i])), 1) << "value " << i;
            stepped += copied[i] != direct[i];
        }
        EXPECT_LE(stepped, copied.size() / 1000);
        for (GskRenderNode* n : {kept, plain, keptPlaced, plainPlaced}) gsk_render_node_unref(n);
        g_object_unref(copy);
    }
    const graphene_rect_t halved = GRAPHENE_RECT_INIT(0, 0, 37, 54), none = GRAPHENE_RECT_INIT(0, 0, 0, 30),
                          magnified = GRAPHENE_RECT_INIT(-4, -2, 96, 140);
    EXPECT_EQ(qx::drawnCopy(renderer, texture, halved, 37, 54), nullptr);
    EXPECT_EQ(qx::drawnCopy(renderer, texture, magnified, 88, 136), nullptr);
    EXPECT_EQ(qx::drawnCopy(renderer, texture, none, 20, 30), nullptr);
    EXPECT_EQ(qx::drawnCopy(static_cast<GskRenderer*>(nullptr), texture, cases[0].area, 20, 30), nullptr);
    EXPECT_EQ(qx::drawnCopy(static_cast<GtkWidget*>(nullptr), texture, cases[0].area, 20, 30), nullptr);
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
