// The calendar chips' faces against the boxes they stand for: at widths from
// squeezed to roomy, left to right and right to left, a face asks the boxes'
// sizes and puts each text and poster where the boxes put it.
#include <tuple>

#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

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
    std::function<FaceMade(bool face)> make;
};

Gtk::Box* faceStack(Gtk::Orientation o, int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(o, spacing);
    b->set_halign(Gtk::Align::FILL);
    return b;
}

std::vector<FaceCase> faceCases(const Palette& p) {
    std::vector<FaceCase> out;
    for (const std::string& name : std::vector<std::string>{"Show 101", "A show whose name runs over two lines and more", std::string(500, 'W')})
        out.push_back({"episode " + name.substr(0, 12), [name, p](bool face) -> FaceMade {
                           auto* n = CSText::fitted(name, {10.5, FW::semibold, p.textPrimary, 2});
                           auto* where = CSText::fitted("S1 E1 \u00B7 Broadcast on BBC One",
                                                        {10.5, FW::regular, p.textSecondary, 3});
                           if (face) return {CSChipFace::episode(*n, *where, p.accent, p.textSecondary), {n, where}};
                           auto* column = faceStack(Gtk::Orientation::VERTICAL, 1);
                           column->append(*n);
                           auto* second = faceStack(Gtk::Orientation::HORIZONTAL, 3);
                           second->set_valign(Gtk::Align::START);
                           auto* dot = Gtk::make_managed<Gtk::Box>();  // the dot's place: 8 wide, 10 high
                           dot->set_size_request(8, 10);
                           dot->set_valign(Gtk::Align::START);
                           second->append(*dot);
                           where->set_hexpand(true);
                           second->append(*where);
                           column->append(*second);
                           return {column, {n, where}};
                       }});
    for (int spacing : {5, 6})
        out.push_back({"poster " + std::to_string(spacing), [spacing, p](bool face) -> FaceMade {
                           auto* poster = Gtk::make_managed<CSPoster>(std::nullopt, 22 + spacing, 33, p, nullptr);
                           auto* first = CSText::fitted("A film with a title of some length", {10.5, FW::semibold, p.textPrimary, 2});
                           auto* second = CSText::fitted("In cinemas", {10, FW::regular, p.textSecondary, 3});
                           if (face) return {CSChipFace::poster(*poster, *first, *second, spacing), {poster, first, second}};
                           auto* row = faceStack(Gtk::Orientation::HORIZONTAL, spacing);
                           poster->set_valign(Gtk::Align::START);
                           row->append(*poster);
                           auto* texts = faceStack(Gtk::Orientation::VERTICAL, 1);
                           texts->set_hexpand(true);
                           texts->append(*first);
                           texts->append(*second);
                           row->append(*texts);
                           return {row, {poster, first, second}};
                       }});
    return out;
}

struct FaceSizes {
    int minimum = 0, natural = 0;
    bool operator==(const FaceSizes&) const = default;
};
FaceSizes faceSizes(Gtk::Widget& w, Gtk::Orientation o, int forSize) {
    FaceSizes s;
    int mb = -1, nb = -1;
    w.measure(o, forSize, s.minimum, s.natural, mb, nb);
    return s;
}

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
                auto sinkFace = Glib::make_refptr_for_instance(face.root);
                auto sinkBoxes = Glib::make_refptr_for_instance(boxes.root);
                const std::string at = c.what + (direction == Gtk::TextDirection::RTL ? " rtl" : "") + " at " +
                                       std::to_string(width);
                for (auto* root : {face.root, boxes.root})
                    eachWidget(*root, [direction](Gtk::Widget& part) { part.set_direction(direction); });
                const auto across = faceSizes(*boxes.root, Gtk::Orientation::HORIZONTAL, -1);
                EXPECT_EQ(faceSizes(*face.root, Gtk::Orientation::HORIZONTAL, -1), across) << at;
                EXPECT_EQ(faceSizes(*face.root, Gtk::Orientation::VERTICAL, -1),
                          faceSizes(*boxes.root, Gtk::Orientation::VERTICAL, -1)) << at;
                // Allocated at least their least width, as a parent would.
                const int w = std::max(width, across.minimum);
                const auto down = faceSizes(*boxes.root, Gtk::Orientation::VERTICAL, w);
                EXPECT_EQ(faceSizes(*face.root, Gtk::Orientation::VERTICAL, w), down) << at;
                face.root->size_allocate(Gdk::Rectangle(0, 0, w, down.natural), -1);
                boxes.root->size_allocate(Gdk::Rectangle(0, 0, w, down.natural), -1);
                EXPECT_EQ(faceFrames(face), faceFrames(boxes)) << at;
            }
}

// A node's pixels as the window's renderer draws them.
std::vector<guchar> nodePixels(Gtk::Widget& in, GskRenderNode* node) {
    std::vector<guchar> out;
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(in.gobj())), node,
                                                      &bounds);
    if (!texture) return out;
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
    CSChipFace::Node first(CSChipFace::dotRow(*owner, red, outline)), again(CSChipFace::dotRow(*owner, red, outline)),
        other(CSChipFace::dotRow(*owner, blue, outline)), otherLine(CSChipFace::dotRow(*owner, red, blue));
    for (auto* n : {first.get(), again.get(), other.get(), otherLine.get()})
        ASSERT_EQ(gsk_render_node_get_node_type(n), GSK_TEXTURE_NODE);
    auto picture = [](const CSChipFace::Node& n) { return gsk_texture_node_get_texture(n.get()); };
    EXPECT_EQ(picture(first), picture(again)) << "the same colours are the same picture";
    EXPECT_NE(picture(first), picture(other));
    EXPECT_NE(picture(first), picture(otherLine));
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(first.get(), &bounds);
    EXPECT_EQ(bounds.size.width, float(CSChipFace::dotWidth));
    EXPECT_EQ(bounds.size.height, float(CSChipFace::dotRowHeight));
    EXPECT_EQ(gdk_texture_get_width(picture(first)), CSChipFace::dotWidth * owner->get_scale_factor());

    // The picture shows what tracing the dot on the row draws: the 8 × 8 dot
    // 2 below the top, at 80 % about its centre.
    for (const auto& [dot, line, node] : {std::tuple{red, outline, first.get()}, std::tuple{blue, outline, other.get()}}) {
        GtkSnapshot* row = gtk_snapshot_new();
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(CSChipFace::dotWidth), float(CSChipFace::dotRowHeight));
        cairo_t* cr = gtk_snapshot_append_cairo(row, &area);
        const double half = CSChipFace::dotWidth / 2.0, centre = 2 + half;
        cairo_translate(cr, half, centre);
        cairo_scale(cr, 0.8, 0.8);
        cairo_translate(cr, -half, -centre + 2);
        const GdkRGBA fill = dot.gdk(1), stroke = line.gdk(0.4);
        CSShape::trace(cr, CSChipFace::dotWidth, CSChipFace::dotWidth, 2, &fill, &stroke, 0.5);
        cairo_destroy(cr);
        CSChipFace::Node traced(gtk_snapshot_free_to_node(row));
        const auto drawn = nodePixels(*owner, node);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == nodePixels(*owner, traced.get()));
    }
}

}  // namespace
}  // namespace orlen
