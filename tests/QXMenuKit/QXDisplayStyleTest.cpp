// A style sheet installed once per display: the display keeps it by name, a
// second display gets its own, and the sheet reaches the display's widgets.
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace qx;

namespace {

// The width the toolkit asks for `label` once its window has drawn with the
// display's sheets as they are now.
int naturalWidth(Gtk::Label& label) {
    EXPECT_TRUE(orlen::MainQueue::runUntil([&] { return label.get_mapped(); }, orlen::test::waitCeiling));
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(label.get_root()->gobj())));
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    label.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return minimum;
}

TEST(QXDisplayStyle, InstallsOncePerDisplayAndReachesItsWidgets) {
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_NE(display, nullptr);
    const std::string name = "qx-test-wide";
    Gtk::Window window;
    Gtk::Label label("x");
    label.add_css_class("qx-test-wide");
    window.set_child(label);
    window.present();
    ASSERT_LT(naturalWidth(label), 300);

    int made = 0;
    auto sheet = [&] {
        ++made;
        return std::string("label.qx-test-wide { min-width: 321px; }");
    };
    EXPECT_FALSE(QXDisplayStyle::carries(display, name));
    EXPECT_TRUE(QXDisplayStyle::install(display, name, sheet));
    EXPECT_TRUE(QXDisplayStyle::carries(display, name));
    EXPECT_EQ(naturalWidth(label), 321);
    // A second install of the name neither writes nor adds a sheet, even with other rules.
    EXPECT_FALSE(QXDisplayStyle::install(display, name, sheet));
    EXPECT_FALSE(QXDisplayStyle::install(display, name, "label.qx-test-wide { min-width: 500px; }"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(naturalWidth(label), 321);

    // Another connection to the server is another display: it carries none of the first's sheets.
    GdkDisplay* other = gdk_display_open(orlen::test::WmDisplay::shared().name().c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, display);
    EXPECT_FALSE(QXDisplayStyle::carries(other, name));
    EXPECT_TRUE(QXDisplayStyle::install(other, name, "label.qx-test-wide { min-width: 400px; }"));
    EXPECT_TRUE(QXDisplayStyle::carries(other, name));
    gdk_display_close(other);
    EXPECT_EQ(naturalWidth(label), 321);

    // No display: nothing installed, nothing made.
    EXPECT_FALSE(QXDisplayStyle::install(nullptr, name, sheet));
    EXPECT_FALSE(QXDisplayStyle::carries(nullptr, name));
    EXPECT_EQ(made, 1);
}

}  // namespace
