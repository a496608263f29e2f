// A widget's help text set while it is being made or once it is in place:
// the text is its tooltip either way, and the widget is left shown or hidden
// as it was.
#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "QXMenuKit/QXHelpText.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace qx {
namespace {

TEST(QXHelpText, KeepsTheWidgetAsItWasAndSetsItsTooltip) {
    struct Case {
        const char* name;
        bool shown;
        bool parented;
    };
    for (const Case& c : {Case{"shown, being made", true, false}, Case{"hidden, being made", false, false},
                          Case{"shown, in place", true, true}, Case{"hidden, in place", false, true}}) {
        SCOPED_TRACE(c.name);
        Gtk::Box parent;
        Gtk::Button button;
        button.set_visible(c.shown);
        if (c.parented) parent.append(button);
        setHelpText(button, std::string("Open ") + c.name);
        EXPECT_EQ(button.get_visible(), c.shown);
        EXPECT_EQ(button.get_parent() != nullptr, c.parented);
        EXPECT_TRUE(button.get_has_tooltip());
        EXPECT_EQ(button.get_tooltip_text().raw(), std::string("Open ") + c.name);
        if (c.parented) parent.remove(button);
    }
}

}  // namespace
}  // namespace qx
