// The month grid's drawn episode chip against the padded button of
// CSChipFace's episode arrangement of two fitted text blocks it stands for:
// at widths from squeezed to roomy, left to right and right to left, with
// short, wrapping and runaway names and where lines, it asks the same sizes
// and draws the same pixels; it is the control itself and reads its texts.
#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSEpisodeChip.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WidgetShot.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSEpisodeChipTest : public ComingSoonViewFixture {
protected:
    // Both widgets of a pair take their styles from here, so a difference in pixels has to come
    // from the chip. The 2 is the line limit the runaway name runs into in the second test.
    static CSText::Style nameStyle(const Palette& p) { return {10.5, CSText::Weight::semibold, p.textPrimary, 2}; }
    static CSText::Style whereStyle(const Palette& p) { return {10.5, CSText::Weight::regular, p.textSecondary, 3}; }
    static RGB dot() { return RGB(0xE50914); }

    // Managed, so the container it is appended to owns it. The comparison passes no action, since
    // it never presses a chip.
    static CSEpisodeChip* chip(const std::string& name, const std::string& where, const Palette& p,
                               std::function<void()> act = {}) {
        return Gtk::make_managed<CSEpisodeChip>(name, nameStyle(p), where, whereStyle(p), dot(), p.textSecondary,
                                                p.background, std::move(act));
    }
    // The arrangement the chip replaces.
    static CSButton* boxes(const std::string& name, const std::string& where, const Palette& p) {
        // Padding, radius and fill are written out here while the chip gets just its ground
        // colour, so the comparison fails if the chip's own padding or corner drifts from 5.
        auto look = CSShape::padded(5);
        look.radius = 5;
        look.fill = p.background;
        auto* face = CSChipFace::episode(*CSText::fitted(name, nameStyle(p)), *CSText::fitted(where, whereStyle(p)),
                                         dot(), p.textSecondary);
        auto* button = Gtk::make_managed<CSButton>(look, face, [] {});
        button->set_halign(Gtk::Align::FILL);
        return button;
    }
    // Leaves out the two baselines, which start at -1, the value GTK uses for none. A `forSize` of
    // -1 asks for the size without a given width or height.
    static std::pair<int, int> chipSizes(Gtk::Widget& w, Gtk::Orientation o, int forSize) {
        int minimum = 0, natural = 0, mb = -1, nb = -1;
        w.measure(o, forSize, minimum, natural, mb, nb);
        return {minimum, natural};
    }
};

TEST_F(CSEpisodeChipTest, AChipMeasuresAndDrawsAsThePaddedEpisodeFaceDid) {
    views(false);
    const auto& p = Palette::dark();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->set_halign(Gtk::Align::START);
    struct Pair {
        std::string at;
        Gtk::Widget *chip, *boxes;
    };
    struct Texts {
        std::string name, where;
    };
    std::vector<Pair> pairs;
    // Three pairs of texts in two directions at four widths make 24 pairs, so 48 widgets stand in
    // one column and are shown once.
    for (const Texts& t : {Texts{"Show 101", "S1 E1 \u00B7 Netflix"},
                           Texts{"A show whose name runs over two lines and more", "S12 E104 \u00B7 Broadcast on BBC One"},
                           Texts{std::string(500, 'W'), "S1 E1 \u00B7 Broadcast"}})
        for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL})
            for (int width : {40, 96, 150, 300}) {
                Pair pair{t.name.substr(0, 12) + (direction == Gtk::TextDirection::RTL ? " rtl" : "") + " at " +
                              std::to_string(width),
                          chip(t.name, t.where, p), boxes(t.name, t.where, p)};
                // GTK does not pass a direction set on a widget down to its children, so every
                // part gets it in turn; otherwise the labels inside the boxes would stay left to
                // right. The -1 leaves the height to the content.
                for (auto* root : {pair.chip, pair.boxes}) {
                    eachWidget(*root, [direction](Gtk::Widget& part) { part.set_direction(direction); });
                    root->set_size_request(width, -1);
                    column->append(*root);
                }
                pairs.push_back(pair);
            }
    show(*column, 400, 1000);
    for (const auto& pair : pairs) {
        for (auto o : {Gtk::Orientation::HORIZONTAL, Gtk::Orientation::VERTICAL})
            EXPECT_EQ(chipSizes(*pair.chip, o, -1), chipSizes(*pair.boxes, o, -1)) << pair.at;
        // A width of 30 lies below the smallest one requested above, so the wrapping is also
        // compared where the texts have the least room.
        for (int w : {30, 96, 150, 300})
            EXPECT_EQ(chipSizes(*pair.chip, Gtk::Orientation::VERTICAL, w),
                      chipSizes(*pair.boxes, Gtk::Orientation::VERTICAL, w))
                << pair.at << " for " << w;
        // Asserted, not merely expected: pixels of two pictures can be compared only when their
        // sizes agree.
        ASSERT_EQ(pair.chip->get_width(), pair.boxes->get_width()) << pair.at;
        ASSERT_EQ(pair.chip->get_height(), pair.boxes->get_height()) << pair.at;
        const auto drawn = test::widgetPixels(*pair.chip);
        // Two empty pictures would count as equal, so an empty one ends the test here. The
        // comparison below stands inside EXPECT_TRUE because EXPECT_EQ would print both pixel
        // buffers on a mismatch.
        ASSERT_FALSE(drawn.empty()) << pair.at;
        EXPECT_TRUE(drawn == test::widgetPixels(*pair.boxes)) << pair.at << ": the chip draws other pixels";
    }
}

TEST_F(CSEpisodeChipTest, AChipIsTheControlThatPressesAndReadsItsTexts) {
    views(false);
    int pressed = 0;
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->set_size_request(150, -1);
    auto* c = chip("Show 102", "S1 E2 \u00B7 Netflix", Palette::dark(), [&] { ++pressed; });
    auto* runaway = chip(std::string(500, 'W'), "S1 E1 \u00B7 Broadcast", Palette::dark());
    auto* shortName = chip("Show 103", "S1 E3 \u00B7 Netflix", Palette::dark());
    column->append(*c);
    column->append(*runaway);
    column->append(*shortName);
    show(*column, 300, 300);
    EXPECT_EQ(c->name(), "Show 102");
    EXPECT_EQ(c->where(), "S1 E2 \u00B7 Netflix");
    EXPECT_EQ(labelTexts(*c), (std::vector<std::string>{"Show 102", "S1 E2 \u00B7 Netflix"}));
    c->activate();
    EXPECT_EQ(pressed, 1);
    // With no child there is no label to read, so the texts found above were given by the chip
    // itself.
    EXPECT_EQ(c->get_first_child(), nullptr) << "drawn whole, no child widgets";
    EXPECT_EQ(runaway->nameLines(), 2) << "a runaway name is clamped to two lines";
    EXPECT_EQ(shortName->nameLines(), 1);
}

}  // namespace
}  // namespace orlen
