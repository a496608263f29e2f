// The poster timeline's drawn episode tile against the button of a poster
// and two fitted text blocks it stands for: at widths from squeezed to roomy,
// left to right and right to left, with short, wrapping and runaway names, it
// asks the same sizes and draws the same pixels; it is the control itself.
#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSTimelineTile.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WidgetShot.hpp"

namespace orlen {
namespace {

// Two builders make the same content twice, once as a single drawn tile and once as a button
// around a poster and two text widgets. The comparison test puts both forms into one column, shows
// it so that GTK allocates them, and then compares measurements, allocated sizes and finally
// pixels. The second test presses a lone tile and reads it back. Sizes and pixels are read after
// show(), since a widget that has not been laid out has neither.
ORLEN_TEST_FILE_DRAWS();

class CSTimelineTileTest : public ComingSoonViewFixture {};

using TW = CSText::Weight;

// The two styles are shared by both builders, so a difference in a result comes from the widgets
// and not from the text settings.
const CSText::Style codeStyle(const Palette& p) { return {11, TW::semibold, p.textPrimary, 1}; }
const CSText::Style nameStyle(const Palette& p) { return {11, TW::regular, p.textSecondary, 2}; }

// The action may be left out because the comparison never presses the tile. The picture address is
// left unset, which is what lets a tile count as settled straight away.
CSTimelineTile* tile(const std::string& code, const std::string& name, const Palette& p, std::function<void()> act = {}) {
    return Gtk::make_managed<CSTimelineTile>(CSTimelineTile::Poster{std::nullopt, 36, 54}, p, nullptr, code,
                                             codeStyle(p), name, nameStyle(p), 6, std::move(act));
}

// The arrangement the tile replaces.
CSButton* boxes(const std::string& code, const std::string& name, const Palette& p) {
    // The numbers 36, 54 and 6 repeat those in tile(). Change them in both places, or the
    // comparison measures two different arrangements.
    auto* poster = Gtk::make_managed<CSPoster>(std::nullopt, 36, 54, p, nullptr);
    auto* face = CSChipFace::poster(*poster, *CSText::fitted(code, codeStyle(p)), *CSText::fitted(name, nameStyle(p)), 6);
    auto* button = Gtk::make_managed<CSButton>(CSShape::Look{}, face, [] {});
    // The button fills the width it is given, so its pixels cover the whole allotted area and not
    // just the content.
    button->set_halign(Gtk::Align::FILL);
    return button;
}

// The defaulted comparison covers both fields, so one EXPECT_EQ checks minimum and natural size
// together.
struct Sizes {
    int minimum = 0, natural = 0;
    bool operator==(const Sizes&) const = default;
};
// A forSize of -1 asks without a constraint; any other value asks for the size at that extent in
// the other direction. The baselines are received because measure() needs somewhere to put them,
// then dropped.
Sizes sizes(Gtk::Widget& w, Gtk::Orientation o, int forSize) {
    Sizes s;
    int mb = -1, nb = -1;
    w.measure(o, forSize, s.minimum, s.natural, mb, nb);
    return s;
}

TEST_F(CSTimelineTileTest, ATileMeasuresAndDrawsAsThePosterAndTextBoxesDid) {
    views(false);
    const auto& p = Palette::dark();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    // Aligned to the start, the column takes its width from its children and is not stretched
    // across the window.
    column->set_halign(Gtk::Align::START);
    struct Pair {
        std::string at;
        Gtk::Widget *tile, *boxes;
    };
    std::vector<Pair> pairs;
    // The nesting order fixes the indexes used at the end: an index is name × 8 + direction × 4 +
    // width. So 16 is the 500-letter name, left to right, at the first width, and 10 is the
    // wrapping name, left to right, at the third.
    for (const std::string& name :
         std::vector<std::string>{"Show 101", "A show whose name runs over two lines and more", std::string(500, 'W')})
        for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL})
            for (int width : {44, 90, 180, 300}) {
                // Twelve letters of the name are enough to tell the cases apart and keep the long
                // one readable in a failure.
                Pair pair{name.substr(0, 12) + (direction == Gtk::TextDirection::RTL ? " rtl" : "") + " at " +
                              std::to_string(width),
                          tile("S1 E12", name, p), boxes("S1 E12", name, p)};
                for (auto* root : {pair.tile, pair.boxes}) {
                    // GTK keeps the direction on the single widget, so setting it on the root
                    // alone would leave the boxed poster and texts unturned.
                    eachWidget(*root, [direction](Gtk::Widget& part) { part.set_direction(direction); });
                    root->set_size_request(width, -1);
                    column->append(*root);
                }
                pairs.push_back(pair);
            }
    show(*column, 400, 800);
    for (const auto& pair : pairs) {
        EXPECT_EQ(sizes(*pair.tile, Gtk::Orientation::HORIZONTAL, -1), sizes(*pair.boxes, Gtk::Orientation::HORIZONTAL, -1))
            << pair.at;
        EXPECT_EQ(sizes(*pair.tile, Gtk::Orientation::VERTICAL, -1), sizes(*pair.boxes, Gtk::Orientation::VERTICAL, -1))
            << pair.at;
        for (int w : {44, 120, 300})
            EXPECT_EQ(sizes(*pair.tile, Gtk::Orientation::VERTICAL, w), sizes(*pair.boxes, Gtk::Orientation::VERTICAL, w))
                << pair.at << " for " << w;
        // These stop the test on a mismatch, as pictures of different sizes have no useful pixel
        // comparison.
        ASSERT_EQ(pair.tile->get_width(), pair.boxes->get_width()) << pair.at;
        ASSERT_EQ(pair.tile->get_height(), pair.boxes->get_height()) << pair.at;
        const auto drawn = test::widgetPixels(*pair.tile);
        // Two empty pictures would compare as equal, so an empty one has to fail first.
        ASSERT_FALSE(drawn.empty()) << pair.at;
        EXPECT_TRUE(drawn == test::widgetPixels(*pair.boxes)) << pair.at << ": the tile draws other pixels";
    }
    // A runaway name stays within two lines: the tile is no taller than two
    // lines of a short name that wraps.
    EXPECT_EQ(sizes(*pairs[16].tile, Gtk::Orientation::VERTICAL, 180),
              sizes(*pairs[10].tile, Gtk::Orientation::VERTICAL, 180));
}

TEST_F(CSTimelineTileTest, ATileIsTheControlThatPressesAndReadsItsTexts) {
    views(false);
    int pressed = 0;
    // The counter is captured by reference, so the press below can be seen here.
    auto* t = tile("S1 E2", "Show 102", Palette::dark(), [&] { ++pressed; });
    show(*t, 300, 200);
    EXPECT_NE(dynamic_cast<CSButton*>(t), nullptr);
    EXPECT_EQ(t->first(), "S1 E2");
    EXPECT_EQ(t->second(), "Show 102");
    EXPECT_TRUE(t->settled()) << "no address: nothing to wait for";
    EXPECT_FALSE(t->showsPicture());
    t->activate();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(t->get_first_child(), nullptr) << "drawn whole, no child widgets";
}

}  // namespace
}  // namespace orlen
