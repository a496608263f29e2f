// The chips' drawn text against the wrapping label it stands for: at every
// width its height is the label's, a line limit clamps it as the label's
// does, and a width that holds the line keeps it on one.
#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSTextBlock.hpp"
#include "ComingSoonScreen/CSTextLayout.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/Glyphs.hpp"
#include "support/OwnedWidget.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSTextBlockTest : public ComingSoonViewFixture {};

// The label CSText::fitted made before: wrapping in whatever width it is given.
Gtk::Label* fittedLabel(const std::string& text, const CSText::Style& style) {
    auto* label = CSText::make(text, style);
    label->set_max_width_chars(1);
    label->set_width_chars(1);
    label->set_halign(Gtk::Align::FILL);
    return label;
}

std::pair<int, int> heightAt(Gtk::Widget& w, int width) {
    int min = 0, nat = 0, mb = -1, nb = -1;
    w.measure(Gtk::Orientation::VERTICAL, width, min, nat, mb, nb);
    return {min, nat};
}

TEST_F(CSTextBlockTest, HeightsAtEveryWidthAreTheFittedLabels) {
    views(false);
    using W = CSText::Weight;
    const std::vector<std::string> texts = {"S1 E1 \u00B7 Netflix",
                                            "Show 101",
                                            std::string(500, 'W'),
                                            "A long title that wraps over more than two lines of a narrow chip",
                                            "Two\nlines",
                                            "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
                                            // Another face on some line, and a space that hangs.
                                            "Show \u65E5\u672C\u306E\u30C9\u30E9\u30DE 101",
                                            "Show 101 \U0001D49C\U0001D49E\u2A0C\u2A0C",
                                            "Show 101 ",
                                            "W",
                                            ""};
    const std::vector<CSText::Style> styles = {{10.5, W::semibold, {}, 2},
                                               {10.5, W::regular, {}, 3},
                                               {12, W::regular, {}, 0},
                                               {11, W::semibold, {}, 1},
                                               {15, W::bold, {}, 2, true}};
    for (const auto& text : texts)
        for (const auto& style : styles) {
            auto* block = CSText::fitted(text, style);
            auto* label = fittedLabel(text, style);
            auto sinkBlock = test::owned(block);
            auto sinkLabel = test::owned(label);
            // A face of other metrics on the line is what this measures.
            ASSERT_TRUE(orlen::test::drawsEveryGlyph(*label, text));
            EXPECT_EQ(block->text(), text);
            EXPECT_EQ(std::string(block->attributes().to_string()), std::string(label->get_attributes().to_string()));
            // Widths asked over and over, narrower and wider than the line.
            for (int width : {1, 8, 19, 40, 73, 74, 120, 190, 600, 40, 190})
                EXPECT_EQ(heightAt(*block, width), heightAt(*label, width))
                    << "'" << text.substr(0, 20) << "' lines " << style.lines << " at " << width;
            // Without a width: one line at least (as the label), wrapped at most.
            const auto [least, most] = heightAt(*block, -1);
            EXPECT_EQ(least, heightAt(*label, -1).first) << text.substr(0, 20);
            EXPECT_GE(most, least);
        }
}

TEST_F(CSTextBlockTest, DrawnLinesFollowTheAllocatedWidthAndTheLimit) {
    views(false);
    Gtk::Window window;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* clamped = CSText::fitted(std::string(100, 'W'), {10.5, CSText::Weight::semibold, {}, 2});
    auto* free = CSText::fitted(std::string(100, 'W'), {10.5, CSText::Weight::semibold, {}, 0});
    auto* one = CSText::fitted("Show 101", {10.5, CSText::Weight::semibold, {}, 2});
    box->append(*clamped);
    box->append(*free);
    box->append(*one);
    window.set_child(*box);
    window.set_default_size(160, 100);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return one->get_width() > 0; }, test::waitCeiling));
    EXPECT_EQ(clamped->lineCount(), 2);
    EXPECT_GT(free->lineCount(), 2);
    EXPECT_EQ(one->lineCount(), 1);
    EXPECT_GT(free->get_height(), clamped->get_height());
    window.set_default_size(1800, 100);
    ASSERT_TRUE(MainQueue::runUntil([&] { return clamped->get_width() >= 1500; }, test::waitCeiling));
    EXPECT_EQ(clamped->lineCount(), 1);
    EXPECT_EQ(free->lineCount(), 1);
}

// Equal texts in equal contexts are shaped once: they share while each is
// measured and laid out at its own widths, in any order, as a text shaped
// alone; another text, style, alignment or direction is shaped apart, and a
// widget whose context changes finds the shaping of its new one.
TEST_F(CSTextBlockTest, EqualTextsShareOneShapingAndMeasureAsTheirOwn) {
    views(false);
    using W = CSText::Weight;
    const std::string text = "A long title that wraps over more than two lines of a narrow chip";
    const CSText::Style style{10.5, W::semibold, {}, 2};
    Gtk::Box a, b, c, rtl;
    rtl.set_direction(Gtk::TextDirection::RTL);
    CSTextLayout first(a, text, style, true), second(b, text, style, true);
    // The same text in another colour: shaped alone, measured the same.
    CSTextLayout alone(c, text, CSText::Style{10.5, W::semibold, RGB(0x336699), 2}, true);
    EXPECT_TRUE(first.sharesShapingWith(second));
    EXPECT_FALSE(first.sharesShapingWith(alone));
    for (int width : {40, 200, 73, 40, 600, 19}) {
        EXPECT_EQ(first.heightFor(width), alone.heightFor(width)) << width;
        EXPECT_EQ(second.lineCount(width + 7), alone.lineCount(width + 7)) << width;
        EXPECT_EQ(first.lineCount(width), alone.lineCount(width)) << width;
        EXPECT_EQ(second.widthForHeight(width), alone.widthForHeight(width)) << width;
    }
    EXPECT_EQ(first.naturalHeight(), alone.naturalHeight());

    CSTextLayout otherText(b, text + ".", style, true), otherWeight(b, text, CSText::Style{10.5, W::bold, {}, 2}, true),
        otherLines(b, text, CSText::Style{10.5, W::semibold, {}, 3}, true), mirrored(rtl, text, style, true),
        centred(b, text, style, true);
    centred.centre();
    for (const auto* other : {&otherText, &otherWeight, &otherLines, &mirrored, &centred})
        EXPECT_FALSE(first.sharesShapingWith(*other));

    // b's context turns right to left: its layouts shape as rtl's do.
    b.set_direction(Gtk::TextDirection::RTL);
    EXPECT_FALSE(second.sharesShapingWith(first));
    EXPECT_TRUE(second.sharesShapingWith(mirrored));
}

}  // namespace
}  // namespace orlen
