// Help shown on demand by a holder, through the real pointer: hovering a
// control shows its help (from anywhere on it, its own children included,
// however deep it sits in the holder), a control without help shows none,
// one with a tooltip of its own shows that one, and help given again
// replaces the old.
#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ComingSoonScreen/CSHelpTips.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/ShownTooltip.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSHelpTipsTest : public ComingSoonViewFixture {
protected:
    std::string shownTooltip() const { return test::shownTooltip(*window); }
    bool tooltipShows(const std::string& text) { return test::tooltipShows(*window, text); }
};

TEST_F(CSHelpTipsTest, HoveringAControlShowsItsHelpAndNothingElseDoes) {
    auto button = [](const std::string& name, bool withChild) {
        Gtk::Widget* child = withChild ? Gtk::make_managed<Gtk::Label>(name) : nullptr;
        auto* b = Gtk::make_managed<CSButton>(CSShape::padded(6), child, [] {});
        b->set_size_request(140, 40);
        return b;
    };
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    CSHelpTips::answerWithin(*holder);
    CSHelpTips::answerWithin(*holder);  // a second time changes nothing
    auto* childless = button("childless", false);
    auto* labelled = button("labelled", true);
    auto* deeper = button("deeper", true);
    auto* helpless = button("helpless", true);
    auto* own = button("own", true);
    CSHelpTips::give(*childless, "Opens the day");
    CSHelpTips::give(*labelled, "First help");
    CSHelpTips::give(*labelled, "Show 101 S1 E1, Streaming on Netflix");
    CSHelpTips::give(*deeper, "Film 1, Film 2");
    CSHelpTips::give(*own, "Not this one");
    own->set_tooltip_text("Its own tooltip");
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    inner->append(*deeper);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{childless, labelled, inner, helpless, own})
        holder->append(*w);
    holder->set_halign(Gtk::Align::START);
    holder->set_valign(Gtk::Align::START);
    show(*holder, 400, 400);
    window->set_decorated(false);

    struct Case {
        const char* name;
        Gtk::Widget* control;
        std::string shows;  // "" for no tooltip
        std::optional<std::string> given;
    };
    for (const Case& c : {Case{"childless", childless, "Opens the day", "Opens the day"},
                          Case{"helpless", helpless, "", std::nullopt},
                          Case{"labelled", labelled, "Show 101 S1 E1, Streaming on Netflix",
                               "Show 101 S1 E1, Streaming on Netflix"},
                          Case{"own", own, "Its own tooltip", "Not this one"},
                          Case{"deeper", deeper, "Film 1, Film 2", "Film 1, Film 2"},
                          Case{"childless again", childless, "Opens the day", "Opens the day"}}) {
        EXPECT_EQ(CSHelpTips::of(*c.control), c.given) << c.name;
        // What the holder answers for the control's middle.
        const auto over = CSHelpTips::over(*holder, *c.control);
        if (!c.given) {
            EXPECT_FALSE(over) << c.name;
        } else {
            ASSERT_TRUE(over) << c.name;
            EXPECT_EQ(over->text, *c.given) << c.name;
            EXPECT_EQ(over->control, c.control) << c.name;
        }
        // What the window shows with the real pointer resting there.
        test::pointTo(*window, *c.control);
        EXPECT_TRUE(tooltipShows(c.shows)) << c.name << " shows \"" << shownTooltip() << "\"";
    }
    // Between the controls (the holder's spacing) the holder shows nothing.
    double x = 0, y = 0;
    ASSERT_TRUE(childless->translate_coordinates(*holder, 10, childless->get_height() + 6, x, y));
    EXPECT_FALSE(CSHelpTips::at(*holder, x, y));
}

}  // namespace
}  // namespace orlen
