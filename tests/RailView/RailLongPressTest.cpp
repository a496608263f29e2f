// A long press on a touch screen opens a sidebar row's or header's menu: the
// touch support's menu action, given a label inside the row, finds the row's
// "menu.popup".
#include <gtest/gtest.h>

#include "OrlenApp/Television/TouchReady.hpp"
#include "RailFixture.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::RailFixture;

namespace {

// The deepest first descendant of `widget`: what a finger on its text meets.
GtkWidget* innermost(Gtk::Widget& widget) {
    GtkWidget* w = GTK_WIDGET(widget.gobj());
    while (GtkWidget* child = gtk_widget_get_first_child(w)) w = child;
    return w;
}

TEST(RailLongPress, ALongPressOnARowOrAHeaderOpensItsMenu) {
    RailFixture f;
    auto* row = f.rail->row("ch:netflix");
    ASSERT_TRUE(row);
    EXPECT_FALSE(f.rail->menu());
    ASSERT_TRUE(TouchReady::popUpMenu(innermost(*row)));
    ASSERT_TRUE(f.rail->menu());
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.rail->menu()->get_mapped(); }, test::waitCeiling));
    // A second press replaces the open menu.
    ASSERT_TRUE(TouchReady::popUpMenu(innermost(*row)));
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.rail->menu() && f.rail->menu()->get_mapped(); }, test::waitCeiling));
    // The rows' block itself has no menu of its own.
    EXPECT_FALSE(TouchReady::popUpMenu(GTK_WIDGET(f.rail->gobj())));
}

}  // namespace
