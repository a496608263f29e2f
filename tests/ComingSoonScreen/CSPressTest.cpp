// The press table's registry of controls: a control is found under its
// identifier while it lives and is gone once the toolkit lets it go, however
// it goes (deleted by the program, or disposed with its parent), whether it
// was enrolled alone or through record(); an identifier given again to
// another control finds the later one, which the earlier one's going leaves
// alone; a control enrolled again as it is held is still let go; a control
// under two identifiers leaves both; an identifier is kept as the control's
// name apart from its widget name (its style id); a month's worth of
// controls made and let go again and again is swept without losing the live
// ones; and a table that goes before its controls leaves them to go later.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSPressTest : public ComingSoonViewFixture {};

// How a control goes: deleted by the program, or disposed with its parent
// (the parent deleted, the managed child unparented with it).
struct PressGoing {
    const char* name;
    bool throughRecord;  // enrolled through record() rather than enroll()
    bool withParent;
};

// A control made to go one of those ways.
struct PressControl {
    std::unique_ptr<Gtk::Box> parent;  // holding the control, when it goes with its parent
    std::unique_ptr<Gtk::Label> alone;
    Gtk::Widget* control = nullptr;

    PressControl(const PressGoing& g, const std::string& text) {
        if (g.withParent) {
            parent = std::make_unique<Gtk::Box>();
            auto* label = Gtk::make_managed<Gtk::Label>(text);
            parent->append(*label);
            control = label;
        } else {
            alone = std::make_unique<Gtk::Label>(text);
            control = alone.get();
        }
    }
    void letGo() {
        parent.reset();
        alone.reset();
    }
};

TEST_F(CSPressTest, AControlIsFoundWhileItLivesAndGoneOnceItGoes) {
    views(false);
    const PressGoing ways[] = {{"deleted, enrolled", false, false},
                          {"deleted, recorded", true, false},
                          {"with its parent, enrolled", false, true},
                          {"with its parent, recorded", true, true}};
    for (const auto& g : ways) {
        CSPress press(false);
        auto enroll = [&](const std::string& id, Gtk::Widget& w) {
            if (g.throughRecord)
                press.record(id, w);
            else
                press.enroll(id, w);
        };
        // Alone: found, then gone.
        PressControl one(g, "one");
        enroll("comingsoon.day.1", *one.control);
        EXPECT_EQ(press.control("comingsoon.day.1"), one.control) << g.name;
        EXPECT_EQ(press.control("comingsoon.day.2"), nullptr) << g.name;
        one.letGo();
        EXPECT_EQ(press.control("comingsoon.day.1"), nullptr) << g.name;

        // Given again to another control: the later one is found, and the
        // earlier one's going leaves it.
        PressControl earlier(g, "earlier"), later(g, "later");
        enroll("comingsoon.more.1", *earlier.control);
        enroll("comingsoon.more.1", *later.control);
        EXPECT_EQ(press.control("comingsoon.more.1"), later.control) << g.name;
        earlier.letGo();
        EXPECT_EQ(press.control("comingsoon.more.1"), later.control) << g.name;
        later.letGo();
        EXPECT_EQ(press.control("comingsoon.more.1"), nullptr) << g.name;

        // Enrolled again while it is held: still found, and gone with it.
        PressControl again(g, "again");
        enroll("comingsoon.day.3", *again.control);
        enroll("comingsoon.day.3", *again.control);
        EXPECT_EQ(press.control("comingsoon.day.3"), again.control) << g.name;
        again.letGo();
        EXPECT_EQ(press.control("comingsoon.day.3"), nullptr) << g.name;

        // Under two identifiers: both go with it.
        PressControl both(g, "both");
        enroll("comingsoon.film.1", *both.control);
        enroll("comingsoon.films.1", *both.control);
        EXPECT_EQ(press.control("comingsoon.film.1"), both.control) << g.name;
        EXPECT_EQ(press.control("comingsoon.films.1"), both.control) << g.name;
        both.letGo();
        EXPECT_EQ(press.control("comingsoon.film.1"), nullptr) << g.name;
        EXPECT_EQ(press.control("comingsoon.films.1"), nullptr) << g.name;
    }
}

TEST_F(CSPressTest, AnIdentifierIsTheControlsNameAndNotItsStyleID) {
    views(false);
    CSPress press(false);
    Gtk::Label control("control"), named("named"), plain("plain");
    csID(control, "comingsoon.day.2027-01-04", press);
    csName(named, "comingsoon-cell-2027-01-04");
    plain.set_name("comingsoon-grid");
    EXPECT_EQ(csNameOf(control), "comingsoon.day.2027-01-04");
    EXPECT_EQ(press.control("comingsoon.day.2027-01-04"), &control);
    EXPECT_EQ(csNameOf(named), "comingsoon-cell-2027-01-04");
    // A widget name would be the widget's style id too.
    EXPECT_NE(std::string(control.get_name()), "comingsoon.day.2027-01-04");
    EXPECT_NE(std::string(named.get_name()), "comingsoon-cell-2027-01-04");
    // One named only as a widget reads as that name.
    EXPECT_EQ(csNameOf(plain), "comingsoon-grid");
}

TEST_F(CSPressTest, ControlsMadeAndLetGoAgainAndAgainLeaveTheLiveOnesFound) {
    views(false);
    CSPress press(false);
    // A few controls that live throughout, under identifiers of their own.
    std::vector<std::unique_ptr<Gtk::Label>> kept;
    for (int i = 0; i < 8; ++i) {
        kept.push_back(std::make_unique<Gtk::Label>("kept"));
        press.enroll("comingsoon.day.kept" + std::to_string(i), *kept.back());
    }
    // Months of controls, each made, enrolled under a new identifier and let
    // go, with the table swept along the way.
    for (int month = 0; month < 6; ++month) {
        std::vector<std::unique_ptr<Gtk::Label>> made;
        for (int i = 0; i < 300; ++i) {
            made.push_back(std::make_unique<Gtk::Label>("chip"));
            press.record("comingsoon.episode." + std::to_string(month) + "." + std::to_string(i), *made.back());
        }
        EXPECT_EQ(press.control("comingsoon.episode." + std::to_string(month) + ".299"), made.back().get());
        made.clear();
        EXPECT_EQ(press.control("comingsoon.episode." + std::to_string(month) + ".0"), nullptr);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(press.control("comingsoon.day.kept" + std::to_string(i)), kept[std::size_t(i)].get()) << i;
}

TEST_F(CSPressTest, ATableThatGoesFirstLeavesItsControlsToGoLater) {
    views(false);
    auto label = std::make_unique<Gtk::Label>("outlives");
    auto again = std::make_unique<Gtk::Label>("given again");
    {
        CSPress press(false);
        press.record("comingsoon.day.1", *label);
        press.enroll("comingsoon.day.2", *label);
        press.enroll("comingsoon.day.3", *again);
        press.enroll("comingsoon.day.3", *label);
        EXPECT_EQ(press.control("comingsoon.day.3"), label.get());
    }
    // The controls go after the table without touching it; a new table
    // knows none of them.
    CSPress fresh(false);
    EXPECT_EQ(fresh.control("comingsoon.day.1"), nullptr);
    fresh.enroll("comingsoon.day.1", *again);
    label.reset();
    EXPECT_EQ(fresh.control("comingsoon.day.1"), again.get());
    again.reset();
    EXPECT_EQ(fresh.control("comingsoon.day.1"), nullptr);
}

}  // namespace
}  // namespace orlen
