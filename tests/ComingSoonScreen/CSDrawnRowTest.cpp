// The drawn row against the widgets it stands for (a poster beside a vertical
// box of start-aligned labels, a channel mark beside its label, a control):
// at every width its height is the box's and each text is drawn where the
// box put that label, at that label's width; its texts come in order and the
// poster is a control only when it opens something.
#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ComingSoonScreen/CSDrawnLabel.hpp"
#include "ComingSoonScreen/CSDrawnRow.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonViewFixture.hpp"
#include "MenuKit/SymbolView.hpp"
#include "support/OwnedWidget.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSDrawnRowTest : public ComingSoonViewFixture {};

using W = CSText::Weight;

struct Line {
    std::string text;
    CSText::Style style;
    bool mark = false;
};

int heightAt(Gtk::Widget& w, int width) {
    int min = 0, nat = 0, mb = -1, nb = -1;
    w.measure(Gtk::Orientation::VERTICAL, width, min, nat, mb, nb);
    return nat;
}

Gtk::Widget* control(const std::string& text) {
    return Gtk::make_managed<CSButton>(CSShape::Look{}, CSText::make(text, {12, W::semibold, {}, 1}), [] {});
}

// The row as it was built from widgets: what the drawn row must match.
Gtk::Box* reference(const std::vector<Line>& lines, std::vector<Gtk::Label*>& labels, const Palette& palette) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* poster = Gtk::make_managed<CSPoster>(std::nullopt, 44, 66, palette, nullptr);
    row->append(*Gtk::make_managed<CSButton>(CSShape::Look{}, poster, [] {}));
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts->set_hexpand(true);
    for (const auto& line : lines) {
        if (line.text.empty()) {
            texts->append(*control("Show name"));
            continue;
        }
        auto* label = CSText::make(line.text, line.style);
        labels.push_back(label);
        if (!line.mark) {
            texts->append(*label);
            continue;
        }
        auto* where = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* dot = Gtk::make_managed<Gtk::Box>();
        dot->set_size_request(8, 8);
        dot->set_valign(Gtk::Align::CENTER);
        where->append(*dot);
        where->append(*label);
        texts->append(*where);
    }
    row->append(*texts);
    return row;
}

TEST_F(CSDrawnRowTest, LaysItsTextsOutAsTheBoxOfLabels) {
    views(false);
    const Palette palette = Palette::dark();
    const std::vector<std::vector<Line>> cases = {
        // An episode's: label, control, title, a wrapping time, a two-line place with its mark.
        {{"Season premiere, S1 E3  \u00B7  Seen", {11, W::medium, {}, 1}},
         {"", {}},
         {"Episode title not announced yet", {12, W::regular, {}, 1}},
         {"Friday, Jan 15 at 9:00 PM, and again on Saturday morning for those who missed it", {12, W::regular, {}}},
         {"Streaming on Netflix with ads, or without them on the premium plan of the service", {12, W::regular, {}, 2},
          true}},
        // A film's: control first, offers with marks, one ellipsised line.
        {{"", {}},
         {"Included with A", {12, W::regular, {}, 1}, true},
         {"Rent on B", {12, W::regular, {}, 1}, true},
         {std::string(120, 'W'), {12, W::regular, {}, 1}}},
        // Nothing but short texts: the poster is the taller.
        {{"One", {14, W::semibold, {}, 1}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::vector<Gtk::Label*> labels;
        auto* box = reference(cases[k], labels, palette);
        auto* row = Gtk::make_managed<CSDrawnRow>(CSDrawnRow::Poster{std::nullopt, 44, 66, [] {}}, palette, nullptr,
                                                  12, 3);
        for (const auto& line : cases[k])
            if (line.text.empty())
                row->addChild(*control("Show name"));
            else
                row->addText(line.text, line.style, line.mark ? std::optional<RGB>(palette.link) : std::nullopt);
        auto sinkBox = test::owned(box);
        auto sinkRow = test::owned(row);
        box->reference();
        row->reference();
        for (int width : {120, 240, 356, 380, 700, 240}) {
            const int h = heightAt(*box, width);
            ASSERT_EQ(heightAt(*row, width), h) << "case " << k << " at " << width;
            box->size_allocate(Gtk::Allocation(0, 0, width, h), -1);
            row->size_allocate(Gtk::Allocation(0, 0, width, h), -1);
            const auto placed = row->placed();
            ASSERT_EQ(placed.size(), labels.size());
            for (std::size_t i = 0; i < labels.size(); ++i) {
                graphene_rect_t at;
                ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(labels[i]->gobj()), GTK_WIDGET(box->gobj()), &at));
                const std::string where = "case " + std::to_string(k) + " line " + std::to_string(i) + " at " +
                                          std::to_string(width);
                EXPECT_EQ(placed[i].text, std::string(labels[i]->get_text())) << where;
                EXPECT_EQ(placed[i].x, int(at.origin.x)) << where;
                EXPECT_EQ(placed[i].y, int(at.origin.y)) << where;
                EXPECT_EQ(placed[i].width, int(at.size.width)) << where;
                EXPECT_EQ(placed[i].height, int(at.size.height)) << where;
            }
        }
    }
}

TEST_F(CSDrawnRowTest, TextsInOrderAndThePosterAControlOnlyWhenItOpensSomething) {
    views(false);
    int opened = 0;
    CSDrawnRow pressable({std::nullopt, 44, 66, [&] { ++opened; }}, Palette::dark(), nullptr, 12, 3);
    pressable.addText("First", {12, W::regular, {}, 1});
    pressable.addChild(*control("Middle"));
    pressable.addText("Last", {12, W::regular, {}, 1}, RGB(0x3366CC));
    EXPECT_EQ(pressable.texts(), (std::vector<std::string>{"First", "Last"}));
    EXPECT_EQ(labelTexts(pressable), (std::vector<std::string>{"First", "Last", "Middle"}));
    ASSERT_NE(pressable.posterButton(), nullptr);
    pressable.posterButton()->activate();
    EXPECT_EQ(opened, 1);
    // No address: settled on the placeholder at once.
    EXPECT_TRUE(pressable.settled());
    EXPECT_FALSE(pressable.showsPicture());

    CSDrawnRow still({std::nullopt, 44, 66, {}}, Palette::dark(), nullptr, 12, 3);
    EXPECT_EQ(still.posterButton(), nullptr);
    EXPECT_EQ(still.get_first_child(), nullptr);
    // No poster: the column starts at the left edge.
    CSDrawnRow bare({}, Palette::dark(), nullptr, 12, 3);
    bare.addText("Alone", {12, W::regular, {}, 1});
    int min = 0, nat = 0, mb = -1, nb = -1;
    bare.measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, mb, nb);
    bare.size_allocate(Gtk::Allocation(0, 0, 300, heightAt(bare, 300)), -1);
    EXPECT_EQ(bare.placed().at(0).x, 0);
    EXPECT_EQ(bare.placed().at(0).width, nat);
}

// An action's drawn symbol and title against the box of a symbol view and a
// label it stands for: the same size either way, with or without the symbol.
TEST_F(CSDrawnRowTest, ADrawnLabelTakesTheRoomOfItsSymbolAndLabel) {
    views(false);
    const CSText::Style style{11.5, W::medium, {}, 1, false, true};
    for (const bool symbol : {true, false})
        for (const char* title : {"Open on Netflix", "Episodes", "In your queue"}) {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
            if (symbol) box->append(*Gtk::make_managed<SymbolView>("play.fill", 11.5, RGB()));
            box->append(*CSText::make(title, style));
            std::optional<CSDrawnLabel::Symbol> mark;
            if (symbol) mark = CSDrawnLabel::Symbol{"play.fill", 11.5, RGB()};
            auto* drawn = Gtk::make_managed<CSDrawnLabel>(mark, title, style, 4);
            auto sinkBox = test::owned(box);
            auto sinkDrawn = test::owned(drawn);
            box->reference();
            drawn->reference();
            EXPECT_EQ(drawn->text(), title);
            for (auto o : {Gtk::Orientation::HORIZONTAL, Gtk::Orientation::VERTICAL}) {
                int bm = 0, bn = 0, dm = 0, dn = 0, b1 = -1, b2 = -1;
                box->measure(o, -1, bm, bn, b1, b2);
                drawn->measure(o, -1, dm, dn, b1, b2);
                EXPECT_EQ(std::make_pair(dm, dn), std::make_pair(bm, bn)) << title << " symbol " << symbol;
            }
        }
}

}  // namespace
}  // namespace orlen
