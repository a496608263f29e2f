// A text button against the frameless button holding a drawn label it stands
// for: for short and long texts, in both directions and in a row narrower
// than the text, it asks the same sizes, is placed the same and draws the
// same pixels; it reads its text, names it as its accessible label and
// presses as a button.
#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSDrawnLabel.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSTextButton.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WidgetShot.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSTextButtonTest : public ComingSoonViewFixture {};

std::pair<int, int> sizes(Gtk::Widget& w, Gtk::Orientation o) {
    int minimum = 0, natural = 0, mb = -1, nb = -1;
    w.measure(o, -1, minimum, natural, mb, nb);
    return {minimum, natural};
}

TEST_F(CSTextButtonTest, ItMeasuresPlacesAndDrawsAsAButtonHoldingADrawnLabel) {
    views(false);
    const CSText::Style style{10.5, CSText::Weight::regular, Palette::dark().textSecondary, 1};
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->set_halign(Gtk::Align::START);
    struct Pair {
        std::string at;
        Gtk::Widget *drawn, *boxed;
    };
    std::vector<Pair> pairs;
    int presses = 0;
    CSTextButton* pressed = nullptr;
    for (const std::string& text : {std::string("+2 more"), std::string("+12 more, and a long tail of text")})
        for (int room : {0, 60})
            for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL}) {
                auto* drawn = Gtk::make_managed<CSTextButton>(text, style, [&presses] { ++presses; });
                if (!pressed) pressed = drawn;
                auto* label = Gtk::make_managed<CSDrawnLabel>(std::nullopt, text, style, 0);
                label->set_halign(Gtk::Align::START);
                auto* boxed = Gtk::make_managed<CSButton>(CSShape::Look{}, label, [] {});
                Pair pair{text + (room ? " in " + std::to_string(room) : "") +
                              (direction == Gtk::TextDirection::RTL ? " rtl" : ""),
                          drawn, boxed};
                for (Gtk::Widget* button : {pair.drawn, pair.boxed}) {
                    button->set_halign(Gtk::Align::START);
                    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
                    if (room) {
                        // Squeezed: the row gives it less than its text.
                        row->set_size_request(room, -1);
                        button->set_hexpand(true);
                        button->set_halign(Gtk::Align::FILL);
                        button->set_size_request(room, -1);
                    }
                    row->append(*button);
                    eachWidget(*row, [direction](Gtk::Widget& part) { part.set_direction(direction); });
                    column->append(*row);
                }
                pairs.push_back(pair);
            }
    show(*column, 500, 600);
    for (const auto& pair : pairs) {
        for (auto o : {Gtk::Orientation::HORIZONTAL, Gtk::Orientation::VERTICAL})
            EXPECT_EQ(sizes(*pair.drawn, o), sizes(*pair.boxed, o)) << pair.at;
        ASSERT_EQ(pair.drawn->get_width(), pair.boxed->get_width()) << pair.at;
        ASSERT_EQ(pair.drawn->get_height(), pair.boxed->get_height()) << pair.at;
        const auto drawn = test::widgetPixels(*pair.drawn), boxed = test::widgetPixels(*pair.boxed);
        ASSERT_FALSE(drawn.empty()) << pair.at;
        EXPECT_TRUE(drawn == boxed) << pair.at << ": the button draws other pixels";
    }
    EXPECT_EQ(pressed->text(), "+2 more");
    EXPECT_EQ(labelTexts(*pressed), std::vector<std::string>{"+2 more"});
    EXPECT_EQ(pressed->get_first_child(), nullptr);
    pressed->activate();
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace orlen
