// The calendar chips' faces against the boxes they stand for: at widths from
// squeezed to roomy, left to right and right to left, a face asks the boxes'
// sizes and puts each text and poster where the boxes put it.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/fixed.h>

#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSPictures.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/EnvScope.hpp"
#include "support/OwnedWidget.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

// Each layout test builds the same content twice, once as a drawn face and once as nested boxes,
// and takes the boxes' sizes and positions as the expected values. The drawing tests turn render
// nodes into textures and compare their bytes with those of a cairo tracing made from the same
// colours. For these, a widget has to be shown first, because the renderer and the scale factor
// come from its window. The pixel helpers report a failed rendering as an empty vector, so a test
// rules that out before it trusts a comparison.
ORLEN_TEST_FILE_DRAWS();

class CSChipFaceTest : public ComingSoonViewFixture {};

using FW = CSText::Weight;

struct FaceMade {
    Gtk::Widget* root;
    std::vector<Gtk::Widget*> parts;  // in the same order in both
};

// One arrangement, as a face or as the boxes the grid and timeline used.
struct FaceCase {
    std::string what;
    // Each call builds a fresh set of widgets. A widget can have just one parent, so the face and
    // the boxes cannot share their texts.
    std::function<FaceMade(bool face)> make;
};

Gtk::Box* faceStack(Gtk::Orientation o, int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(o, spacing);
    b->set_halign(Gtk::Align::FILL);
    return b;
}

// The makers capture the palette and the name by value: the caller passes a temporary palette, and
// both it and the loop's names are gone by the time a maker runs.
std::vector<FaceCase> faceCases(const Palette& p) {
    std::vector<FaceCase> out;
    // The third name is a single word of 500 letters, with no space to break at. Only the first 12
    // characters go into the case's label, which keeps failure messages short.
    for (const std::string& name : std::vector<std::string>{"Show 101", "A show whose name runs over two lines and more", std::string(500, 'W')})
        out.push_back({"episode " + name.substr(0, 12), [name, p](bool face) -> FaceMade {
                           auto* n = CSText::fitted(name, {10.5, FW::semibold, p.textPrimary, 2});
                           auto* where = CSText::fitted("S1 E1 \u00B7 Broadcast on BBC One",
                                                        {10.5, FW::regular, p.textSecondary, 3});
                           // The face returns here with the same two texts that the boxes below
                           // would hold, so what follows is built for the reference alone.
                           if (face) return {CSChipFace::episode(*n, *where, p.accent, p.textSecondary), {n, where}};
                           auto* column = faceStack(Gtk::Orientation::VERTICAL, 1);
                           column->append(*n);
                           auto* second = faceStack(Gtk::Orientation::HORIZONTAL, 3);
                           second->set_valign(Gtk::Align::START);
                           auto* dot = Gtk::make_managed<Gtk::Box>();  // the dot's place: 8 wide, 10 high
                           // With the spacing of 3, the second text begins 8 + 3 = 11 from the
                           // reading edge: a row 150 wide leaves it 139. Right to left, the 11 lie
                           // on the right.
                           dot->set_size_request(8, 10);
                           dot->set_valign(Gtk::Align::START);
                           second->append(*dot);
                           where->set_hexpand(true);
                           second->append(*where);
                           column->append(*second);
                           return {column, {n, where}};
                       }});
    // The spacing also goes into the poster's second argument, 27 for a spacing of 5 and 28 for 6,
    // so the two cases differ in more than the gap.
    for (int spacing : {5, 6})
        out.push_back({"poster " + std::to_string(spacing), [spacing, p](bool face) -> FaceMade {
                           auto* poster = Gtk::make_managed<CSPoster>(std::nullopt, 22 + spacing, 33, p, nullptr);
                           auto* first = CSText::fitted("A film with a title of some length", {10.5, FW::semibold, p.textPrimary, 2});
                           auto* second = CSText::fitted("In cinemas", {10, FW::regular, p.textSecondary, 3});
                           if (face) return {CSChipFace::poster(*poster, *first, *second, spacing), {poster, first, second}};
                           auto* row = faceStack(Gtk::Orientation::HORIZONTAL, spacing);
                           // The poster is one of the compared parts. Without this the row would
                           // stretch it to the height of the texts whenever they are taller.
                           poster->set_valign(Gtk::Align::START);
                           row->append(*poster);
                           auto* texts = faceStack(Gtk::Orientation::VERTICAL, 1);
                           // A box gives spare width only to children that expand. Without this
                           // the texts would stop at their natural width in a roomy row.
                           texts->set_hexpand(true);
                           texts->append(*first);
                           texts->append(*second);
                           row->append(*texts);
                           return {row, {poster, first, second}};
                       }});
    return out;
}

// The defaulted comparison lets one EXPECT_EQ check the least and the natural size together.
struct FaceSizes {
    int minimum = 0, natural = 0;
    bool operator==(const FaceSizes&) const = default;
};
FaceSizes faceSizes(Gtk::Widget& w, Gtk::Orientation o, int forSize) {
    FaceSizes s;
    // The baselines are asked for because measure needs somewhere to put them; they are not
    // compared.
    int mb = -1, nb = -1;
    w.measure(o, forSize, s.minimum, s.natural, mb, nb);
    return s;
}

// Writes each part's place relative to its root, as in "11,14 139x12; ", so that two trees compare
// as plain text and a failure shows both. Fractions are cut off, which makes this a comparison in
// whole pixels.
std::string faceFrames(const FaceMade& made) {
    std::string out;
    for (auto* part : made.parts) {
        graphene_rect_t r;
        if (!gtk_widget_compute_bounds(part->gobj(), made.root->gobj(), &r)) return "unplaced";
        out += std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + " " +
               std::to_string(int(r.size.width)) + "x" + std::to_string(int(r.size.height)) + "; ";
    }
    return out;
}

TEST_F(CSChipFaceTest, AFaceMeasuresAndPlacesItsPartsAsTheBoxesDid) {
    views(false);
    for (const auto& c : faceCases(Palette::dark()))
        for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL})
            for (int width : {1, 30, 68, 150, 210, 600}) {
                const FaceMade face = c.make(true), boxes = c.make(false);
                // Neither root is put into a container, which is what normally owns a managed
                // widget. Each is handed to test::owned instead, and the results live for one pass
                // of the loop.
                auto sinkFace = test::owned(face.root);
                auto sinkBoxes = test::owned(boxes.root);
                const std::string at = c.what + (direction == Gtk::TextDirection::RTL ? " rtl" : "") + " at " +
                                       std::to_string(width);
                // GTK does not pass a widget's direction down to its children, so it is set on the
                // parts one by one, before anything is measured.
                for (auto* root : {face.root, boxes.root})
                    eachWidget(*root, [direction](Gtk::Widget& part) { part.set_direction(direction); });
                const auto across = faceSizes(*boxes.root, Gtk::Orientation::HORIZONTAL, -1);
                EXPECT_EQ(faceSizes(*face.root, Gtk::Orientation::HORIZONTAL, -1), across) << at;
                EXPECT_EQ(faceSizes(*face.root, Gtk::Orientation::VERTICAL, -1),
                          faceSizes(*boxes.root, Gtk::Orientation::VERTICAL, -1)) << at;
                // Allocated at least their least width, as a parent would.
                const int w = std::max(width, across.minimum);
                // From here on w stands in for the asked width. If the boxes need at least 50, the
                // widths 1 and 30 both become 50, while 68 stays 68.
                const auto down = faceSizes(*boxes.root, Gtk::Orientation::VERTICAL, w);
                EXPECT_EQ(faceSizes(*face.root, Gtk::Orientation::VERTICAL, w), down) << at;
                // GTK expects a widget to be measured before it is allocated, so this follows the
                // measuring above. Both trees get the boxes' height, so a face that measured
                // wrongly is still compared in an equal space.
                face.root->size_allocate(Gdk::Rectangle(0, 0, w, down.natural), -1);
                boxes.root->size_allocate(Gdk::Rectangle(0, 0, w, down.natural), -1);
                EXPECT_EQ(faceFrames(face), faceFrames(boxes)) << at;
            }
}

// A node's pixels as the window's renderer draws them.
std::vector<guchar> nodePixels(Gtk::Widget& in, GskRenderNode* node) {
    std::vector<guchar> out;
    graphene_rect_t bounds;
    // The node's own bounds are the area rendered, so its position does not matter, only its
    // content.
    gsk_render_node_get_bounds(node, &bounds);
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(in.gobj())), node,
                                                      &bounds);
    if (!texture) return out;
    // Downloaded pixels take 4 bytes each: a texture 40 wide and 30 high has a stride of 160 and
    // fills 4800 bytes.
    const int stride = 4 * gdk_texture_get_width(texture);
    out.resize(std::size_t(stride) * std::size_t(gdk_texture_get_height(texture)));
    gdk_texture_download(texture, out.data(), std::size_t(stride));
    g_object_unref(texture);
    return out;
}

TEST_F(CSChipFaceTest, TheDotRowIsOnePictureForEachPairOfColoursDrawnAsItsTracing) {
    views(false);
    auto* owner = Gtk::make_managed<Gtk::Box>();
    show(*owner, 200, 100);
    const RGB red(0xE50914), blue(0x1E90FF), outline = Palette::dark().textSecondary;
    // The second row repeats the first; the third changes only the fill and the fourth only the
    // outline, so each comparison below turns on one colour.
    CSChipFace::Node first(CSChipFace::dotRow(*owner, red, outline)), again(CSChipFace::dotRow(*owner, red, outline)),
        other(CSChipFace::dotRow(*owner, blue, outline)), otherLine(CSChipFace::dotRow(*owner, red, blue));
    // This has to hold before the textures are fetched, since only a texture node has one to give.
    for (auto* n : {first.get(), again.get(), other.get(), otherLine.get()})
        ASSERT_EQ(gsk_render_node_get_node_type(n), GSK_TEXTURE_NODE);
    auto picture = [](const CSChipFace::Node& n) { return gsk_texture_node_get_texture(n.get()); };
    // These compare pointers, not pixels: equal colours must yield the very same texture object.
    EXPECT_EQ(picture(first), picture(again)) << "the same colours are the same picture";
    EXPECT_NE(picture(first), picture(other));
    EXPECT_NE(picture(first), picture(otherLine));
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(first.get(), &bounds);
    EXPECT_EQ(bounds.size.width, float(CSChipFace::dotWidth));
    EXPECT_EQ(bounds.size.height, float(CSChipFace::dotRowHeight));
    // The node's bounds are in logical units but the texture is in device pixels, so at a scale
    // factor of 2 it is twice as wide as the bounds.
    EXPECT_EQ(gdk_texture_get_width(picture(first)), CSChipFace::dotWidth * owner->get_scale_factor());

    // The picture shows what tracing the dot on the row draws: the 8 × 8 dot
    // 2 below the top, at 80 % about its centre.
    for (const auto& [dot, line, node] : {std::tuple{red, outline, first.get()}, std::tuple{blue, outline, other.get()}}) {
        GtkSnapshot* row = gtk_snapshot_new();
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(CSChipFace::dotWidth), float(CSChipFace::dotRowHeight));
        cairo_t* cr = gtk_snapshot_append_cairo(row, &area);
        const double half = CSChipFace::dotWidth / 2.0, centre = 2 + half;
        // Cairo applies the last of these moves first. With a dotWidth of 8, half is 4 and centre
        // is 6: the dot's edges 0 and 8 land at 0.8 and 7.2 across, and at 2.8 and 9.2 down.
        cairo_translate(cr, half, centre);
        cairo_scale(cr, 0.8, 0.8);
        cairo_translate(cr, -half, -centre + 2);
        const GdkRGBA fill = dot.gdk(1), stroke = line.gdk(0.4);
        CSShape::trace(cr, CSChipFace::dotWidth, CSChipFace::dotWidth, 2, &fill, &stroke, 0.5);
        // The context must be finished before the snapshot is turned into a node.
        cairo_destroy(cr);
        CSChipFace::Node traced(gtk_snapshot_free_to_node(row));
        const auto drawn = nodePixels(*owner, node);
        // Two failed renderings would both be empty and so compare equal.
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == nodePixels(*owner, traced.get()));
    }
}

// `node` drawn at (3, 5) over a ground of opaque noise by `renderer`.
std::vector<guchar> overNoise(GskRenderer* renderer, GskRenderNode* node) {
    constexpr int W = 40, H = 30;
    std::vector<guchar> noise(std::size_t(W * H * 4));
    // The fixed seed gives every call the same ground, without which the results of two calls
    // could not be compared.
    std::mt19937 random(227);
    // Every fourth byte is the alpha and stays 255. The format is premultiplied, so random colours
    // under a lower alpha would not be valid pixels.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = i % 4 == 3 ? 255 : guchar(random());
    GBytes* bytes = g_bytes_new(noise.data(), noise.size());
    GdkTexture* ground = gdk_memory_texture_new(W, H, GDK_MEMORY_DEFAULT, bytes, std::size_t(W * 4));
    g_bytes_unref(bytes);
    GtkSnapshot* s = gtk_snapshot_new();
    const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(W), float(H));
    gtk_snapshot_append_texture(s, ground, &all);
    g_object_unref(ground);
    const graphene_point_t at = GRAPHENE_POINT_INIT(3, 5);
    // The move comes after the ground, so it shifts the node alone: a mark at (4, 6) in its node
    // lands at (7, 11).
    gtk_snapshot_translate(s, &at);
    gtk_snapshot_append_node(s, node);
    CSChipFace::Node scene(gtk_snapshot_free_to_node(s));
    std::vector<guchar> out(noise.size());
    GdkTexture* drawn = gsk_renderer_render_texture(renderer, scene.get(), &all);
    if (!drawn) return {};
    gdk_texture_download(drawn, out.data(), std::size_t(W * 4));
    g_object_unref(drawn);
    return out;
}

// A suite of its own (a process of its own under ctest): the toolkit
// chooses the renderer once, for the process's first window.
class CSChannelMarkTest : public ComingSoonViewFixture {};

// A channel mark of a widget on whole pixels of a window the software
// renderer draws is a copy of its tracing kept for its colours, placed
// without a move of its own: over any ground the pixels of the mark traced
// there. Between pixels it is traced there.
TEST_F(CSChannelMarkTest, OnWholePixelsItIsItsKeptTracing) {
    views(false);
    auto* fixed = Gtk::make_managed<Gtk::Fixed>();
    auto* whole = Gtk::make_managed<Gtk::Box>();
    auto* between = Gtk::make_managed<Gtk::Box>();
    fixed->put(*whole, 13, 7);
    fixed->put(*between, 13.5, 7);
    {
        // The variable has to be set before the window gets its renderer, which is why show is
        // called inside this block.
        test::EnvScope software("GSK_RENDERER", "cairo");
        show(*fixed, 200, 100);
    }
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window->gobj()));
    if (!GSK_IS_CAIRO_RENDERER(renderer))
        GTEST_SKIP() << "the toolkit chose its renderer for an earlier window of this process (run the suite alone)";
    // The widgets get their places when the window lays them out, and the checks below depend on
    // those places.
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 2));
    EXPECT_TRUE(CSPictures::onWholePixels(*whole));
    EXPECT_FALSE(CSPictures::onWholePixels(*between));
    const RGB outline = Palette::dark().textSecondary;
    for (const RGB& mark : {RGB(0xE50914), RGB(0x1E90FF), outline}) {
        // With an owner the position is passed as arguments; without one the snapshot itself is
        // moved and the mark painted at its origin. Both end at (4, 6), so the pixels can be
        // compared.
        auto made = [&](const Gtk::Widget* owner) {
            GtkSnapshot* s = gtk_snapshot_new();
            if (owner) {
                CSChannelDot::paint(*owner, s, 4, 6, mark, outline);
            } else {
                const graphene_point_t at = GRAPHENE_POINT_INIT(4, 6);
                gtk_snapshot_translate(s, &at);
                CSChannelDot::paint(s, mark, outline);
            }
            return CSChipFace::Node(gtk_snapshot_free_to_node(s));
        };
        const CSChipFace::Node kept = made(whole), placedBetween = made(between), traced = made(nullptr);
        ASSERT_TRUE(kept && placedBetween && traced);
        // Had the position been recorded as a move, this would be a transform node. A plain cairo
        // node whose bounds start at (4, 6) carries its place itself.
        ASSERT_EQ(gsk_render_node_get_node_type(kept.get()), GSK_CAIRO_NODE);
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(kept.get(), &bounds);
        EXPECT_EQ(bounds.origin.x, 4);
        EXPECT_EQ(bounds.origin.y, 6);
        const auto expected = overNoise(renderer, traced.get());
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(overNoise(renderer, kept.get()) == expected);
        EXPECT_TRUE(overNoise(renderer, placedBetween.get()) == expected);
    }
}

// A frame drawn as the toolkit's borders against its cairo tracing, on a
// ground, by the window's renderer and by the software one the program uses
// without a GPU: the straight parts of its outline and its inside are the
// traced colours to the level, whatever the fill, the outline's alpha and
// width. The corners' antialiased pixels are the software renderer's own
// (the OpenGL one rounds corners by its own measure).
TEST_F(CSChipFaceTest, AFrameDrawsItsFillAndOutlineAsTheirTracing) {
    views(false);
    auto* owner = Gtk::make_managed<Gtk::Box>();
    show(*owner, 200, 100);
    GskRenderer* software = gsk_cairo_renderer_new();
    // No surface is given, as this renderer only draws into textures.
    ASSERT_TRUE(gsk_renderer_realize(software, nullptr, nullptr));
    const GdkRGBA ground{0.08f, 0.09f, 0.10f, 1}, fill{0.12f, 0.13f, 0.15f, 1}, light{0.6f, 0.57f, 0.49f, 0.16f},
        mark{0.9f, 0.6f, 0.2f, 1}, glass{0.9f, 0.9f, 0.9f, 0.5f};
    constexpr int W = 40, H = 30;
    struct Case {
        const char* name;
        const GdkRGBA* fill;
        const GdkRGBA* stroke;
        double width;
    };
    const Case cases[] = {{"faint outline", &fill, &light, 1},   {"opaque outline", &fill, &mark, 1},
                          {"thick outline", &fill, &mark, 1.5}, {"wide outline", &fill, &light, 3},
                          {"outline alone", nullptr, &light, 1}, {"fill alone", &fill, nullptr, 1},
                          {"translucent fill", &glass, &light, 1}};
    auto pixels = [&](GskRenderer* renderer, auto draw) {
        GtkSnapshot* s = gtk_snapshot_new();
        const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(W), float(H));
        gtk_snapshot_append_color(s, &ground, &all);
        draw(s);
        CSChipFace::Node node(gtk_snapshot_free_to_node(s));
        std::vector<guchar> out(std::size_t(4 * W * H));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node.get(), &all);
        // The type is spelled out because the lambda's return type is deduced, and an empty pair
        // of braces would give it nothing to go by.
        if (!texture) return std::vector<guchar>{};
        gdk_texture_download(texture, out.data(), std::size_t(4 * W));
        g_object_unref(texture);
        return out;
    };
    // Within this test the name hides the fixture's window: here it is the renderer of that
    // window.
    GskRenderer* window = gtk_native_get_renderer(gtk_widget_get_native(GTK_WIDGET(owner->gobj())));
    for (const auto& c : cases)
        for (GskRenderer* renderer : {software, window}) {
            const bool own = renderer == software;
            const auto drawn =
                pixels(renderer, [&](GtkSnapshot* s) { CSShape::paint(s, W, H, 8, c.fill, c.stroke, c.width); });
            const auto traced = pixels(renderer, [&](GtkSnapshot* s) {
                const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(W), float(H));
                cairo_t* cr = gtk_snapshot_append_cairo(s, &all);
                CSShape::trace(cr, W, H, 8, c.fill, c.stroke, c.width);
                cairo_destroy(cr);
            });
            ASSERT_FALSE(drawn.empty()) << c.name;
            // The loops index both vectors by the same offsets, so their sizes must agree first.
            ASSERT_EQ(traced.size(), drawn.size()) << c.name;
            int corners = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // The corner squares are as large as the radius of 8: columns 0 to 7 and 32 to
                    // 39 in rows 0 to 7 and 22 to 29. Pixel (7, 7) is a corner, (8, 0) belongs to
                    // the straight top edge.
                    const bool corner = (x < 8 || x >= W - 8) && (y < 8 || y >= H - 8);
                    for (int k = 0; k < 4; ++k) {
                        // Pixels lie row by row, 4 bytes each: the last byte of pixel (10, 2) is
                        // at 4 * (2 * 40 + 10) + 3 = 363.
                        const std::size_t at = std::size_t(4 * (y * W + x) + k);
                        const int d = std::abs(int(drawn[at]) - int(traced[at]));
                        if (corner)
                            corners = std::max(corners, d);
                        else
                            EXPECT_LE(d, 1) << c.name << (own ? " (software)" : "") << " at " << x << "," << y;
                    }
                }
            // The corners are judged once for each case, by their largest difference. For the
            // window's renderer that number is collected but not checked.
            if (own) { EXPECT_LE(corners, 16) << c.name; }
        }
    // A realized renderer must be unrealized before its last reference is dropped.
    gsk_renderer_unrealize(software);
    g_object_unref(software);
}

}  // namespace
}  // namespace orlen
