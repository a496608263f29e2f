// A timeline row against the box of a lane label beside a homogeneous box of
// day cells it stands for: at widths that divide evenly and that leave
// pixels over, left to right and right to left, with cells whose height
// follows their width, it asks the same sizes and places every child where
// the boxes did; it lets its children go when it goes.
#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSLaneLabel.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSTimelineCell.hpp"
#include "ComingSoonScreen/CSTimelineRow.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSTimelineRowTest : public ComingSoonViewFixture {};

// A lane label and seven cells, the third's text long enough to wrap.
struct RowParts {
    Gtk::Widget* label;
    std::vector<Gtk::Widget*> cells;
};
RowParts rowParts(const Palette& p) {
    RowParts out{Gtk::make_managed<CSLaneLabel>(std::string("Episodes"), p.textSecondary, p.textSecondary.gdk(0.16),
                                             true, false),
              {}};
    out.label->set_valign(Gtk::Align::FILL);
    for (int d = 0; d < 7; ++d) {
        const std::string text = d == 2 ? "A name long enough to wrap at any of these widths, twice over at least" : "Day " + std::to_string(d);
        auto* cell = Gtk::make_managed<CSTimelineCell>(*CSText::make(text, {11, CSText::Weight::regular, p.textPrimary, 0}),
                                                       CSTimelineCell::Look{});
        out.cells.push_back(cell);
    }
    return out;
}

Gtk::Widget* timelineRow(const Palette& p) {
    auto made = rowParts(p);
    auto* r = Gtk::make_managed<CSTimelineRow>(*made.label);
    for (auto* c : made.cells) r->append(*c);
    return r;
}

// The arrangement the row replaces.
Gtk::Widget* rowBoxes(const Palette& p) {
    auto made = rowParts(p);
    auto* r = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    r->append(*made.label);
    auto* days = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    days->set_homogeneous(true);
    days->set_hexpand(true);
    for (auto* c : made.cells) days->append(*c);
    r->append(*days);
    return r;
}

// Each child's place in the row: the label, then the cells in order.
std::vector<std::array<double, 4>> rowPlaces(Gtk::Widget& root) {
    std::vector<std::array<double, 4>> out;
    eachWidget(root, [&](Gtk::Widget& w) {
        if (!dynamic_cast<CSLaneLabel*>(&w) && !dynamic_cast<CSTimelineCell*>(&w)) return;
        double x = 0, y = 0;
        w.translate_coordinates(root, 0, 0, x, y);
        out.push_back({x, y, double(w.get_width()), double(w.get_height())});
    });
    return out;
}

std::pair<int, int> timelineRowSizes(Gtk::Widget& w, Gtk::Orientation o, int forSize) {
    int m = 0, n = 0, mb = -1, nb = -1;
    w.measure(o, forSize, m, n, mb, nb);
    return {m, n};
}

TEST_F(CSTimelineRowTest, ARowMeasuresAndPlacesItsLabelAndCellsAsTheBoxesDid) {
    views(false);
    const auto& p = Palette::dark();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->set_halign(Gtk::Align::START);
    struct Pair {
        std::string at;
        Gtk::Widget *row, *boxes;
    };
    std::vector<Pair> pairs;
    // 26 + 7 × 100 divides evenly; the others leave 1 to 6 pixels over.
    for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL})
        for (int width : {726, 727, 732, 1300, 1913}) {
            Pair pair{std::to_string(width) + (direction == Gtk::TextDirection::RTL ? " rtl" : ""), timelineRow(p), rowBoxes(p)};
            for (auto* root : {pair.row, pair.boxes}) {
                eachWidget(*root, [direction](Gtk::Widget& part) { part.set_direction(direction); });
                root->set_size_request(width, -1);
                column->append(*root);
            }
            pairs.push_back(pair);
        }
    show(*column, 1920, 1000);
    for (const auto& pair : pairs) {
        EXPECT_EQ(timelineRowSizes(*pair.row, Gtk::Orientation::HORIZONTAL, -1), timelineRowSizes(*pair.boxes, Gtk::Orientation::HORIZONTAL, -1))
            << pair.at;
        for (int w : {-1, 400, 726, 1000, 1913})
            EXPECT_EQ(timelineRowSizes(*pair.row, Gtk::Orientation::VERTICAL, w), timelineRowSizes(*pair.boxes, Gtk::Orientation::VERTICAL, w))
                << pair.at << " for " << w;
        ASSERT_EQ(pair.row->get_height(), pair.boxes->get_height()) << pair.at;
        const auto placed = rowPlaces(*pair.row);
        ASSERT_EQ(placed.size(), 8u) << pair.at;
        EXPECT_EQ(placed, rowPlaces(*pair.boxes)) << pair.at;
    }
}

TEST_F(CSTimelineRowTest, ARowGoneTakesItsChildrenWithIt) {
    views(false);
    auto made = rowParts(Palette::dark());
    auto* r = Gtk::make_managed<CSTimelineRow>(*made.label);
    for (auto* c : made.cells) r->append(*c);
    std::vector<GWeakRef> weak(made.cells.size() + 1);
    g_weak_ref_init(&weak[0], made.label->gobj());
    for (std::size_t i = 0; i < made.cells.size(); ++i) g_weak_ref_init(&weak[i + 1], made.cells[i]->gobj());
    show(*r, 900, 300);
    EXPECT_EQ(made.cells.front()->get_parent(), r);
    window->unset_child();
    test::drainMainLoop();
    for (auto& w : weak) {
        GObject* left = static_cast<GObject*>(g_weak_ref_get(&w));
        EXPECT_EQ(left, nullptr) << "a child outlived its row";
        if (left) g_object_unref(left);
        g_weak_ref_clear(&w);
    }
}

}  // namespace
}  // namespace orlen
