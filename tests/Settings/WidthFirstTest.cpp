// The width-first holder against the toolkit's own measuring: the widths it
// gives without a height are its child's, its height for a width is its
// child's, and the narrowest width it gives for a height is one its child
// fits in at that height. The toolkit's boxes search on that last answer (a
// row for the height its items fit its width in, a column for the width its
// rows fit a height in); a narrower claim left a section's search for its
// width running for ever once the Keyboard pane's rows were held so.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "../QXMenuKit/PinnedFont.hpp"
#include "Settings/WidthFirst.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;

namespace {

struct Size {
    int minimum = 0;
    int natural = 0;
};

Size measure(Gtk::Widget& widget, Gtk::Orientation orientation, int forSize) {
    Size size;
    int a = 0, b = 0;
    widget.measure(orientation, forSize, size.minimum, size.natural, a, b);
    return size;
}

constexpr auto across = Gtk::Orientation::HORIZONTAL;
constexpr auto down = Gtk::Orientation::VERTICAL;

// A wrapped title in the holder, as a settings row holds it.
struct HeldTitle {
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    Gtk::Label* title = Gtk::make_managed<Gtk::Label>(
        "Show or hide the sidebar while a channel is playing in the window");
    Gtk::Widget* holder = nullptr;

    HeldTitle() {
        title->set_wrap(true);
        title->set_xalign(0);
        title->set_hexpand(true);
        holder = widthFirst(*title);
    }
    ~HeldTitle() {
        window->unset_child();
        window->destroy();
    }
};

}  // namespace

TEST(WidthFirst, AnswersItsChildsWidthsAndItsHeightForAWidth) {
    HeldTitle held;
    held.window->set_child(*held.holder);
    EXPECT_EQ(held.holder->get_request_mode(), Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH);
    const Size widths = measure(*held.title, across, -1);
    ASSERT_LT(widths.minimum, widths.natural);
    EXPECT_EQ(measure(*held.holder, across, -1).minimum, widths.minimum);
    EXPECT_EQ(measure(*held.holder, across, -1).natural, widths.natural);
    for (int width : {widths.minimum, (widths.minimum + widths.natural) / 2, widths.natural}) {
        EXPECT_EQ(measure(*held.holder, down, width).minimum, measure(*held.title, down, width).minimum) << width;
        EXPECT_EQ(measure(*held.holder, down, width).natural, measure(*held.title, down, width).natural) << width;
    }
}

TEST(WidthFirst, TheNarrowestWidthForAHeightFitsInIt) {
    HeldTitle held;
    held.window->set_child(*held.holder);
    const Size widths = measure(*held.title, across, -1);
    const int oneLine = measure(*held.title, down, widths.natural).minimum;
    const int tallest = measure(*held.title, down, widths.minimum).minimum;
    ASSERT_LT(oneLine, tallest);
    // One line, two or three, one line short of the tallest, the tallest and beyond.
    for (int height : {oneLine, 2 * oneLine, 3 * oneLine, tallest - 1, tallest, tallest + 40}) {
        const int narrowest = measure(*held.holder, across, height).minimum;
        EXPECT_LE(measure(*held.holder, down, narrowest).minimum, height) << "at the height " << height;
        EXPECT_GE(narrowest, widths.minimum) << height;
        EXPECT_LE(narrowest, widths.natural) << height;
    }
    // Where the tallest fits, nothing wider is claimed.
    EXPECT_EQ(measure(*held.holder, across, tallest).minimum, widths.minimum);
}

// A section's column of rows, each a title held width-first beside a
// button, asked its width for heights from its shortest to beyond its
// tallest (the toolkit asks so while it settles a window's size): the width
// it answers is one its rows fit in at that height. A column that answers
// narrower hands the heights on to a box whose search for a width never ends.
TEST(WidthFirst, AColumnOfRowsFindsItsWidthForAHeight) {
    auto window = std::make_unique<Gtk::Window>();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    for (const char* text : {"Show or hide the sidebar while a channel is playing in the window",
                             "Play faster, one step at a time, up to twice the usual speed"}) {
        auto* title = Gtk::make_managed<Gtk::Label>(text);
        title->set_wrap(true);
        title->set_hexpand(true);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        row->append(*widthFirst(*title));
        row->append(*Gtk::make_managed<Gtk::Button>("Ctrl+B"));
        column->append(*row);
    }
    window->set_child(*column);
    const Size widths = measure(*column, across, -1);
    const int shortest = measure(*column, down, widths.natural).minimum;
    const int tallest = measure(*column, down, widths.minimum).minimum;
    for (int height : {shortest, (shortest + tallest) / 2, tallest, tallest + 40}) {
        const int narrowest = measure(*column, across, height).minimum;
        EXPECT_LE(measure(*column, down, narrowest).minimum, height) << "at the height " << height;
    }
    window->unset_child();
    window->destroy();
}
