// A long press on a touch screen opens a home tile's menu: the touch
// support's menu action, given what a finger at the tile's middle picks,
// finds the tile's "menu.popup" and the tile's menu opens beside it.
#include <gtest/gtest.h>

#include "HomeGridSupport.hpp"
#include "OrlenApp/Television/TouchReady.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::HomeFixture;

namespace {

class TileLongPressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::initToolkit(); }
};

TEST_F(TileLongPressTest, ALongPressOnATileOpensItsMenu) {
    HomeFixture f;
    auto v = f.visible();
    ASSERT_GE(v.size(), 2u);
    HomeTileCell* cell = f.home->cell(v[1].id);
    ASSERT_TRUE(cell);
    // What a finger at the tile's middle lands on.
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(cell->gobj()), cell->get_width() / 2.0, cell->get_height() / 2.0,
                                        GTK_PICK_DEFAULT);
    ASSERT_TRUE(picked);
    EXPECT_EQ(TouchReady::viewsFrom(picked)[0].label, TouchDecision::classLabel(G_OBJECT_TYPE_NAME(picked)));
    EXPECT_FALSE(f.home->menu());
    ASSERT_TRUE(TouchReady::popUpMenu(picked));
    ASSERT_TRUE(f.home->menu());
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.home->menu()->get_mapped(); }, test::waitCeiling));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.home->menu()->gobj())));
    // The menu as drawn, for a person to look at.
    auto pixels = test::keepPicture(*f.home->menu(), "tile-long-press-menu");
    EXPECT_GT(pixels.width, 100);
}

}  // namespace
