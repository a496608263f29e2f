// A month grid's week row against the homogeneous box it stands for: sizes
// and every cell's frame, cells of short to 500-character texts, at widths
// that divide and that leave pixels over, left to right and right to left;
// and the shares of widths that do not divide.
#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSMonthGrid.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSWeekRow.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/OwnedWidget.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

// The first test builds a week row and a homogeneous box with equal cells, measures both,
// allocates both by hand at the same rectangle and compares the resulting frames. No window is
// shown, so the test itself has to keep the roots alive and do the allocation. The second test
// needs no widgets: it checks the plain arithmetic that splits a width among cells.
ORLEN_TEST_FILE_DRAWS();

class CSWeekRowTest : public ComingSoonViewFixture {};

// Minimum and natural size are compared as one value.
struct RowSizes {
    int minimum = 0, natural = 0;
    bool operator==(const RowSizes&) const = default;
};
// Measures in one direction; forSize is the extent in the other direction, or -1 for no
// constraint.
RowSizes rowSizes(Gtk::Widget& w, Gtk::Orientation o, int forSize) {
    RowSizes s;
    int mb = -1, nb = -1;
    w.measure(o, forSize, s.minimum, s.natural, mb, nb);
    return s;
}

// Seven padded cells of texts of every length, as the grid's cells are.
std::vector<Gtk::Widget*> rowCells(const Palette& p) {
    // Seven texts for the seven days of a week, mixing ones that fit with ones that must wrap or
    // be cut, so cells ask for different heights and widths.
    const std::vector<std::string> texts{"4", "Show 101", "A show whose name runs over two lines and more",
                                         std::string(500, 'W'), "S1 E1 \u00B7 Netflix", "", "Feb 1"};
    std::vector<Gtk::Widget*> out;
    for (const auto& t : texts) {
        auto* text = CSText::fitted(t, {10.5, CSText::Weight::semibold, p.textPrimary, 2});
        auto* cell = Gtk::make_managed<CSShape>(CSShape::padded(6), text);
        // Expanding cells are what the later compute_expand check relies on: the row has to pass
        // the wish on to its parent.
        cell->set_hexpand(true);
        out.push_back(cell);
    }
    return out;
}

// Frames are taken relative to the root and cut to whole pixels. Joining them in one string, such
// as "0,0 110x40; ", makes a failure show the whole row at once.
std::string rowFrames(Gtk::Widget& root, const std::vector<Gtk::Widget*>& cells) {
    std::string out;
    for (auto* c : cells) {
        graphene_rect_t r;
        if (!gtk_widget_compute_bounds(c->gobj(), root.gobj(), &r)) return "unplaced";
        out += std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + " " +
               std::to_string(int(r.size.width)) + "x" + std::to_string(int(r.size.height)) + "; ";
    }
    return out;
}

TEST_F(CSWeekRowTest, AWeekMeasuresAndPlacesItsCellsAsAHomogeneousBox) {
    views(false);
    const int spacing = int(CSMonthGrid::spacing);
    for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL})
        for (int width : {806, 1594, 1597, 1600, 2000}) {
            auto* row = Gtk::make_managed<CSWeekRow>(spacing);
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
            box->set_homogeneous(true);
            // Neither root gets a parent in this test, so both are handed to an owner before they
            // are used.
            auto sinkRow = test::owned<Gtk::Widget>(row);
            auto sinkBox = test::owned<Gtk::Widget>(box);
            // A widget can have one parent, so the row and the box need separate but equal cells.
            const auto rowOwn = rowCells(Palette::dark()), boxOwn = rowCells(Palette::dark());
            for (auto* c : rowOwn) row->append(*c);
            for (auto* c : boxOwn) box->append(*c);
            for (Gtk::Widget* root : {static_cast<Gtk::Widget*>(row), static_cast<Gtk::Widget*>(box)})
                eachWidget(*root, [direction](Gtk::Widget& part) { part.set_direction(direction); });
            const std::string at = std::string(direction == Gtk::TextDirection::RTL ? "rtl" : "ltr") + " at " +
                                   std::to_string(width);
            EXPECT_EQ(rowSizes(*row, Gtk::Orientation::HORIZONTAL, -1), rowSizes(*box, Gtk::Orientation::HORIZONTAL, -1))
                << at;
            EXPECT_EQ(rowSizes(*row, Gtk::Orientation::VERTICAL, -1), rowSizes(*box, Gtk::Orientation::VERTICAL, -1))
                << at;
            // The box's answer is both the expected height and the basis of the allocation below,
            // so the two roots get the same rectangle.
            const auto down = rowSizes(*box, Gtk::Orientation::VERTICAL, width);
            EXPECT_EQ(rowSizes(*row, Gtk::Orientation::VERTICAL, width), down) << at;
            EXPECT_TRUE(row->compute_expand(Gtk::Orientation::HORIZONTAL)) << at;
            // The 20 extra pixels make the rectangle taller than the cells ask for, so the
            // comparison also covers how spare height is handed out.
            row->size_allocate(Gdk::Rectangle(0, 0, width, down.natural + 20), -1);
            box->size_allocate(Gdk::Rectangle(0, 0, width, down.natural + 20), -1);
            EXPECT_EQ(rowFrames(*row, rowOwn), rowFrames(*box, boxOwn)) << at;
        }
}

// Checks the split alone, where a wrong remainder is easier to see than in widget frames.
TEST_F(CSWeekRowTest, SharesGoToTheFirstCellsWhenTheWidthDoesNotDivide) {
    struct Case {
        int width, spacing, count;
        std::vector<int> shares;
    };
    // The gaps come off first: 1594 − 6 × 6 = 1558, which is 7 × 222 with 4 over, so the first
    // four cells get 223. At 1600 the remainder is 3. A width of 20 is less than its gaps of 36
    // and gives zeros, not negative shares, and a count of 0 gives no shares at all.
    for (const auto& c : std::vector<Case>{{1594, 6, 7, {223, 223, 223, 223, 222, 222, 222}},
                                           {1597, 6, 7, {223, 223, 223, 223, 223, 223, 223}},
                                           {1600, 6, 7, {224, 224, 224, 223, 223, 223, 223}},
                                           {20, 6, 7, {0, 0, 0, 0, 0, 0, 0}},
                                           {10, 0, 3, {4, 3, 3}},
                                           {100, 6, 0, {}}})
        EXPECT_EQ(CSWeekRow::shares(c.width, c.spacing, c.count), c.shares) << c.width << "/" << c.count;
}

}  // namespace
}  // namespace orlen
