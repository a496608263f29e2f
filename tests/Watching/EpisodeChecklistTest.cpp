// The episode checklist over an Up Next store on a real ledger store, drawn
// by GTK on the suite's display: its lines, the ticks its buttons record,
// the right-click menu, a refused tick springing back, and the press probe.
#include <gtest/gtest.h>

#include <giomm/menumodel.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/window.h>

#include "../UpNext/UpNextFixture.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "Watching/EpisodeChecklist.hpp"
#include "Watching/FrameProbe.hpp"

namespace orlen::upnexttest {
namespace {

// Checks the checklist first as plain lines built from a show, with no window, then as a panel
// drawn over a store. The drawn tests make the store, build the panel, present its window and poll
// the main loop until check buttons exist. Buttons are found by widget name, the string
// controlName builds from an episode key, so a change to that format breaks the lookups. Ticks are
// compared on two sides, the store's queue and the button itself.
ORLEN_TEST_FILE_DRAWS();

using Line = EpisodeChecklist::Line;
using ledgertest::seed;

// Number and day are optional because the tests need both gaps: an entry without a number gets no
// line, and one without a day gets an empty date text.
TVmazeAiring airing(std::int64_t season, std::optional<std::int64_t> number, std::optional<std::string> day,
                    std::string name) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.name = std::move(name);
    a.airDate = std::move(day);
    a.kind = TVmazeAiring::Kind::streaming;
    return a;
}

FollowedShow twoSeasons() {
    FollowedShow s;
    s.tmdbID = 7;
    s.name = "Seven";
    // The list has to be set before the pushes below reach through it; a show that leaves it unset
    // is tried apart, as the bare one.
    s.allEpisodes = std::vector<TVmazeAiring>{};
    for (int n = 1; n <= 5; ++n) s.allEpisodes->push_back(airing(1, n, "2026-01-0" + std::to_string(n), "One " + std::to_string(n)));
    for (int n = 1; n <= 5; ++n) s.allEpisodes->push_back(airing(2, n, "2026-02-0" + std::to_string(n), "Two " + std::to_string(n)));
    // Season 0 is pushed last, so lines that merely kept the input order would fail the test that
    // wants specials first.
    s.allEpisodes->push_back(airing(0, 1, std::nullopt, "The Special"));
    s.allEpisodes->push_back(airing(0, std::nullopt, "2026-03-01", "Unnumbered"));
    return s;
}

// Every check button under `root`, by name.
void collect(Gtk::Widget& root, std::map<std::string, Gtk::CheckButton*>& out) {
    // Adds to the map without clearing it: a caller that collects again clears it first, or it
    // keeps pointers to buttons that may have left the tree.
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&root)) out[check->get_name()] = check;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) collect(*child, out);
}

TEST(EpisodeChecklistLines, SpecialsFirstThenEachSeasonInOrder) {
    // This moment falls in January 2027, after each air day in the show, which is why the date
    // reads "aired".
    const double now = 1'800'000'000;
    const auto lines = EpisodeChecklist::lines(twoSeasons());
    std::vector<std::string> texts;
    for (const auto& l : lines) texts.push_back(l.text);
    // Name and hint, then the Specials heading with one episode, then two seasons of a heading and
    // five episodes: 16 lines. The unnumbered special adds none, so Season 1 stands at 4 and
    // Season 2 at 10.
    ASSERT_EQ(lines.size(), 2u + 2 + 6 + 6);
    EXPECT_EQ(lines[0].text, "Seven");
    EXPECT_EQ(lines[1].text, EpisodeChecklist::hint);
    EXPECT_EQ(lines[2].text, "Specials");
    EXPECT_EQ(lines[3].text, "E1  The Special");
    EXPECT_EQ(EpisodeChecklist::dateText(twoSeasons(), lines[3].key, now, "en_US"), "") << "no air day, no date";
    EXPECT_EQ(lines[4].text, "Season 1");
    EXPECT_EQ(lines[5].text, "E1  One 1");
    EXPECT_EQ(EpisodeChecklist::dateText(twoSeasons(), lines[5].key, now, "en_US"), "aired Jan 1, 2026");
    EXPECT_EQ(lines[10].text, "Season 2");
    EXPECT_EQ(lines.back().key, (EpisodeKey{2, 5}));
    EXPECT_EQ(EpisodeChecklist::controlName({2, 4}), "comingsoon.detail.seen.2.4");
    EXPECT_EQ(EpisodeChecklist::throughTitle({2, 4}), "Seen through S2 E4");

    // A key listed twice: both lines name its first entry.
    FollowedShow twice = twoSeasons();
    // The repeat lands after E5 of its season, at index 10 where "Season 2" stood. Its text is
    // still "One 3", not "Three again", since a line's text goes by its key.
    twice.allEpisodes->push_back(airing(1, 3, std::nullopt, "Three again"));
    const auto again = EpisodeChecklist::lines(twice);
    ASSERT_EQ(again.size(), lines.size() + 1);
    EXPECT_EQ(again[7].text, "E3  One 3");
    EXPECT_EQ(again[10].text, "E3  One 3");
    EXPECT_EQ(again[10].key, (EpisodeKey{1, 3}));

    // An unset list and a list whose one entry has no number end alike: name and hint, with no
    // heading for a season that has nothing to tick.
    FollowedShow bare;
    bare.name = "Bare";
    EXPECT_EQ(EpisodeChecklist::lines(bare).size(), 2u);
    bare.allEpisodes = std::vector{airing(1, std::nullopt, "2026-01-01", "x")};
    EXPECT_EQ(EpisodeChecklist::lines(bare).size(), 2u);
}

// Keeps the ids alone. The panel is handed its address, so it is declared before the window and
// outlives it.
struct Probe final : FrameProbe {
    std::vector<std::string> ids;
    void record(const std::string& id, Gtk::Widget&) override { ids.push_back(id); }
};

class EpisodeChecklistTest : public UpNextFixture {
protected:
    // A fatal failure here keeps the test body from running, so no test tries to draw without a
    // display.
    void SetUp() override { ASSERT_TRUE(test::WmDisplay::shared().up()); }
    // The panel shown in a window of its own; its buttons once drawn.
    std::map<std::string, Gtk::CheckButton*> show(Gtk::Window& window, EpisodeChecklist& panel) {
        window.set_child(panel);
        window.set_default_size(EpisodeChecklist::width, EpisodeChecklist::height);
        window.present();
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
        std::map<std::string, Gtk::CheckButton*> buttons;
        // Drawn frames don't yet promise rows, so the tree is read again until S1 E1 has its
        // button. The map is cleared on each pass to hold only buttons now in the tree. A panel
        // without that episode would wait out the 30 seconds.
        EXPECT_TRUE(MainQueue::runUntil(
            [&] {
                buttons.clear();
                collect(panel, buttons);
                return buttons.count("comingsoon.detail.seen.1.1") != 0;
            },
            30));
        return buttons;
    }
    std::size_t ops() const { return ledger->ledger().ops().size(); }
};

TEST_F(EpisodeChecklistTest, TicksGoToTheLedgerAndTheButtonsFollowTheQueue) {
    madeWithoutOlderFiles();
    ASSERT_TRUE(ledger->follow(7, seed("Seven")));
    auto store = makeStore();
    // Recorded before the panel is built, so the first check is on the state it reads from the
    // store, not on a press.
    ASSERT_TRUE(store->setEpisodeSeen(7, {1, 2}, true));
    Probe probe;
    Gtk::Window window;
    auto* panel = Gtk::make_managed<EpisodeChecklist>(twoSeasons(), Palette::light(), *store,
                                                      EpisodeChecklist::Options{"en_US", &probe});
    auto buttons = show(window, *panel);
    EXPECT_TRUE(buttons.at("comingsoon.detail.seen.1.2")->get_active());
    EXPECT_FALSE(buttons.at("comingsoon.detail.seen.1.1")->get_active());
    // A screen reader reads each button as its line.
    for (const auto& [name, label] :
         {std::pair{"comingsoon.detail.seen.1.2", "E2  One 2"}, {"comingsoon.detail.seen.1.1", "E1  One 1"}}) {
        // Returns null when the label matches, otherwise a new string the caller frees; g_free
        // accepts null.
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(buttons.at(name)->gobj()),
                                                            GTK_ACCESSIBLE_PROPERTY_LABEL, label);
        EXPECT_EQ(mismatch, nullptr) << name << ": " << mismatch;
        g_free(mismatch);
    }
    EXPECT_NE(std::find(probe.ids.begin(), probe.ids.end(), "comingsoon.detail.seen.1.2"), probe.ids.end());

    // Unticking records one not-seen tick for that episode alone.
    const auto before = ops();
    // set_active fires the same toggled signal as a click. The loop is not run before the count,
    // so the tick must reach the ledger within this call.
    buttons.at("comingsoon.detail.seen.1.2")->set_active(false);
    EXPECT_EQ(ops(), before + 1);
    EXPECT_FALSE(store->queue->progressFor(7).isSeen({1, 2}));
    EXPECT_FALSE(buttons.at("comingsoon.detail.seen.1.2")->get_active());

    // "Seen through S2 E4" from the row's menu.
    panel->openMenu({2, 4}, 10, 10);
    auto model = panel->menu().get_menu_model();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->get_n_items(), 1);
    Glib::VariantBase label;
    label = model->get_item_attribute(0, Gio::MenuModel::Attribute::LABEL, Glib::VariantType("s"));
    EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get(), "Seen through S2 E4");
    panel->menu().popdown();
    // The action takes no parameter: the episode given to openMenu must be remembered, and must
    // outlast the menu's closing.
    ASSERT_TRUE(panel->activate_action("checklist.through"));
    const auto progress = store->queue->progressFor(7);
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(progress.isSeen({1, n})) << n;
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(progress.isSeen({2, n})) << n;
    EXPECT_FALSE(progress.isSeen({2, 5}));
    // {0, 1} would sort before {2, 4}, yet "through" leaves specials alone. {1, 2}, unticked
    // above, is seen again.
    EXPECT_FALSE(progress.isSeen({0, 1}));
    ASSERT_TRUE(test::drainMainLoop());
    // The buttons are looked up afresh, as older pointers need not survive the panel's update.
    buttons.clear();
    collect(*panel, buttons);
    EXPECT_TRUE(buttons.at("comingsoon.detail.seen.2.1")->get_active());
    // Hidden and drained while the store and probe still live, so work left in the loop finds
    // them.
    window.set_visible(false);
    test::drainMainLoop();
}

TEST_F(EpisodeChecklistTest, InFixturesATickSpringsBackAndNothingIsProbedWithoutAPressPlan) {
    auto store = makeStore(UpNextRun{true});
    const FollowedShow one = store->shows->front();
    ASSERT_FALSE(one.episodeKeys().empty());
    Gtk::Window window;
    auto* panel = Gtk::make_managed<EpisodeChecklist>(one, Palette::dark(), *store, EpisodeChecklist::Options{"en_US"});
    window.set_child(*panel);
    window.present();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
    std::map<std::string, Gtk::CheckButton*> buttons;
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            // No clearing is needed here: another pass runs only while the map is still empty.
            collect(*panel, buttons);
            return !buttons.empty();
        },
        30));
    const auto key = one.episodeKeys().back();
    auto* button = buttons.at(EpisodeChecklist::controlName(key));
    const bool shown = button->get_active();
    EXPECT_EQ(shown, store->queue->progressFor(one.tmdbID).isSeen(key));
    button->set_active(!shown);
    // Checked with no loop run in between, so the button must be back in its old state by the time
    // set_active returns.
    EXPECT_EQ(button->get_active(), shown) << "the ledger refused it";
    window.set_visible(false);
    test::drainMainLoop();
}

TEST_F(EpisodeChecklistTest, ALongShowListsItsFirstScreenThenEveryLineDownToTheLast) {
    madeWithoutOlderFiles();
    ASSERT_TRUE(ledger->follow(9, seed("Long")));
    auto store = makeStore();
    FollowedShow long_;
    long_.tmdbID = 9;
    long_.name = "Long";
    long_.allEpisodes = std::vector<TVmazeAiring>{};
    // 240 episodes under 12 headings, with the name and hint, make 254 lines. The day's last digit
    // is n % 10, so part 20 airs on 2025-03-10.
    for (int season = 1; season <= 12; ++season)
        for (int n = 1; n <= 20; ++n) long_.allEpisodes->push_back(airing(season, n, "2025-03-1" + std::to_string(n % 10), "Part " + std::to_string(n)));
    ASSERT_TRUE(store->setEpisodeSeen(9, {12, 20}, true));
    Gtk::Window window;
    auto* panel = Gtk::make_managed<EpisodeChecklist>(long_, Palette::light(), *store, EpisodeChecklist::Options{"en_US"});
    const std::size_t all = panel->shownLines().size();
    ASSERT_GT(all, EpisodeChecklist::firstScreen);
    auto* list = dynamic_cast<Gtk::ListView*>(panel->get_child());
    ASSERT_NE(list, nullptr);
    // Counts the model's items, not row widgets: a list view makes widgets only for rows near its
    // visible part.
    auto listed = [list] { return std::size_t(g_list_model_get_n_items(G_LIST_MODEL(list->get_model()->gobj()))); };
    EXPECT_EQ(listed(), EpisodeChecklist::firstScreen) << "before its first frame";
    show(window, *panel);
    ASSERT_TRUE(MainQueue::runUntil([&] { return listed() == all; }, 30));

    // Scrolled to the end, the last episode's row is there, ticked as the
    // queue says, with its date and the last line's bottom margin.
    std::map<std::string, Gtk::CheckButton*> buttons;
    // The scroll is asked for again on each pass, since the last row has no button until the list
    // has moved there. The position counts from zero, and the mapped check rules out a button that
    // exists but isn't shown.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            gtk_widget_activate_action(GTK_WIDGET(list->gobj()), "list.scroll-to-item", "u", guint(all - 1));
            buttons.clear();
            collect(*panel, buttons);
            return buttons.count("comingsoon.detail.seen.12.20") != 0 && buttons.at("comingsoon.detail.seen.12.20")->get_mapped();
        },
        30));
    auto* last = buttons.at("comingsoon.detail.seen.12.20");
    EXPECT_TRUE(last->get_active());
    auto* row = last->get_parent();
    ASSERT_NE(row, nullptr);
    // Relies on the row's layout: the button sits directly in the row and the date label is the
    // row's last child.
    auto* date = dynamic_cast<Gtk::Label*>(row->get_last_child());
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(std::string(date->get_text()), "aired Mar 10, 2025");
    window.set_visible(false);
    test::drainMainLoop();
}

}  // namespace
}  // namespace orlen::upnexttest
