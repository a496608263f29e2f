// The shelves layout drawn by GTK on the program's display over the model's
// real stores: which shelves show and in what order, the cards each day
// gives, the badges, tooltips and colours, and a card's press.
#include <gtest/gtest.h>

#include <algorithm>

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSShelves.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonViewFixture.hpp"
#include "MainWindow/OffscreenShot.hpp"
#include "support/OwnedWidget.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

// Feeds are built by hand, or taken from the model in the last test, turned by CSShelves::rows
// into keyed rows, and then checked as bare rows or as the widgets those rows make. Each test
// calls views() first, ahead of context() and any drawing. A feed is edited before it is copied
// into the shared const one that rows() takes, so later edits to the local feed would not reach
// the shelves. Drawn cards are found by widget name, which ties these expectations to the names
// the shelves give.
ORLEN_TEST_FILE_DRAWS();

// Holds the feed builders and drawing helpers the tests share. full() is the starting point that
// most tests cut down or edit, so a change to its days or counts shifts the expected cards in
// several of them.
class CSShelvesTest : public ComingSoonViewFixture {
protected:
    // A row with a next line and nothing else optional: seenThrough and nextIsOut are left as
    // ShowRow has them, and the tests that need them set them. The no-note test relies on
    // seenThrough being absent here.
    static ComingSoonFeed::ShowRow showRow(std::int64_t id) {
        ComingSoonFeed::ShowRow row;
        row.showID = id;
        row.name = "Show " + std::to_string(id);
        row.channelID = "netflix";
        row.channelName = "Netflix";
        row.nextText = "Next: S1 E2";
        return row;
    }
    // Every section present.
    static ComingSoonFeed full() {
        auto feed = emptyFeed();
        feed.thisWeekEnd = DayKey{2027, 1, 10};
        // The same show as the row below, which is how the spotlight comes to have a note with
        // that row's seen-through and next texts.
        feed.spotlight = episode(101, 1);
        feed.shows = {showRow(101)};
        feed.nextForYou = feed.shows;
        feed.thisWeek = {day(DayKey{2027, 1, 5}, 2, 2, true)};
        // Two kinds of later day: Jan 20 has episodes and films, Jan 21 has films alone. The
        // second is what lets a films card appear in Later at all.
        feed.later = {day(DayKey{2027, 1, 20}, 2, 2), day(DayKey{2027, 1, 21}, 0, 2)};
        // The Films shelf repeats the films of the Jan 5 day, so one film counts both towards that
        // day's films card and as a card of its own.
        feed.films = feed.thisWeek[0].films;
        return feed;
    }
    std::vector<std::string> keys(const std::vector<CSRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.key);
        return out;
    }
    // The rows made into one column shown in a window.
    Gtk::Box& draw(const std::vector<CSRow>& rows) {
        // The column has no owner until show() puts it in the fixture's window, so the returned
        // reference is good only while that window keeps it. The 1200 width given there is also
        // the figure the long-shelf test counts cards against.
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        for (const auto& r : rows) {
            auto* w = r.make();
            w->set_margin_top(int(r.gap));
            column->append(*w);
        }
        show(*column, 1200, 900);
        return *column;
    }
    // Gives the attribute list of a label styled through CSText::apply as text. Comparing whole
    // lists checks size, weight and colour together, without the tests spelling out how a style is
    // written as attributes.
    static std::string colour(const RGB& c, double size, CSText::Weight weight) {
        Gtk::Label reference;
        CSText::apply(reference, {size, weight, c});
        return reference.get_attributes().to_string();
    }
};

TEST_F(CSShelvesTest, SectionsComeInOrder18ApartEachOnlyUnderItsCondition) {
    views(false);
    struct Case {
        std::string name;
        std::function<void(ComingSoonFeed&)> edit;
        std::vector<std::string> keys;
    };
    // Later hangs on the show rows, not on the next episodes: clearing nextForYou alone keeps it,
    // while clearing shows as well drops it although feed.later still has two days. Films and This
    // week stay in both cases.
    const std::vector<Case> cases{
        {"full", [](ComingSoonFeed&) {},
         {"shelves-spotlight", "shelves-next", "shelves-thisweek", "shelves-films", "shelves-later"}},
        {"no spotlight", [](ComingSoonFeed& f) { f.spotlight.reset(); },
         {"shelves-next", "shelves-thisweek", "shelves-films", "shelves-later"}},
        {"films filter: no show rows",
         [](ComingSoonFeed& f) {
             f.spotlight.reset();
             f.shows.clear();
             f.nextForYou.clear();
         },
         {"shelves-thisweek", "shelves-films"}},
        {"no next episode still allows Later", [](ComingSoonFeed& f) { f.nextForYou.clear(); },
         {"shelves-spotlight", "shelves-thisweek", "shelves-films", "shelves-later"}},
        {"empty", [](ComingSoonFeed& f) { f = emptyFeed(); }, {}},
    };
    for (const auto& c : cases) {
        // A fresh feed for each case, so one case's edit does not carry into the next.
        auto feed = full();
        c.edit(feed);
        const auto rows = CSShelves::rows(std::make_shared<const ComingSoonFeed>(feed), context(), 14);
        EXPECT_EQ(keys(rows), c.keys) << c.name;
        // A gap is the space above its row. The first row takes the 14 passed to rows(), whichever
        // section that turns out to be, and the following ones take the section spacing.
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].gap, i == 0 ? 14 : CSShelves::sectionSpacing) << c.name << " " << i;
    }
    // The only day in thisWeek is Jan 5, so the Jan 10 in both texts comes from thisWeekEnd and
    // not from the last day that has cards.
    EXPECT_EQ(CSShelves::thisWeekSub(full()), "Jan 5 to Jan 10");
    EXPECT_EQ(CSShelves::laterSub(full()), "after Jan 10");
}

TEST_F(CSShelvesTest, DaysGiveEpisodeCardsThenAFilmsCardExceptInLater) {
    views(false);
    const auto feed = full();
    auto& page = draw(CSShelves::rows(std::make_shared<const ComingSoonFeed>(feed), context(), 0));
    const auto& week = feed.thisWeek[0];
    const auto& later = feed.later[0];
    const auto& filmsOnly = feed.later[1];
    struct Case {
        // Refers into the test's feed, which has to outlive the cases.
        const ComingSoonFeed::Day& day;
        std::string title;
        bool episodesOnly;
        std::vector<std::string> cards;
    };
    // A Later day with episodes gives no films card whichever way episodesOnly is set, as Jan 20
    // shows with its two films. A day without episodes gives its films card even when episodesOnly
    // is true, or Jan 21 would vanish from the shelf.
    const std::vector<Case> cases{
        {week, "This week", false,
         {"comingsoon.episode." + week.episodes[0].id, "comingsoon.episode." + week.episodes[1].id,
          "comingsoon.films.2027-01-05"}},
        {later, "Later", true,
         {"comingsoon.episode." + later.episodes[0].id, "comingsoon.episode." + later.episodes[1].id}},
        {later, "Later", false,
         {"comingsoon.episode." + later.episodes[0].id, "comingsoon.episode." + later.episodes[1].id}},
        {filmsOnly, "Later", true, {"comingsoon.films.2027-01-21"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CSShelves::dayCards(c.day, c.title, c.episodesOnly), c.cards) << c.title;

    // As drawn: the cards of each shelf's row, no cap.
    std::vector<std::vector<std::string>> rows;
    eachWidget(page, [&](Gtk::Widget& w) {
        if (std::string(w.get_name()) != "comingsoon-shelf-row") return;
        rows.emplace_back();
        for (auto* card = w.get_first_child(); card; card = card->get_next_sibling())
            rows.back().push_back(csNameOf(*card));
    });
    // Next for you, This week, Films and Later, in page order. The spotlight is drawn too but is
    // not a shelf row, so the indexes here are one less than in the list of section keys.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], std::vector<std::string>{"comingsoon.show.101"});
    EXPECT_EQ(rows[1], cases[0].cards);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"comingsoon.film." + week.films[0].id,
                                                 "comingsoon.film." + week.films[1].id}));
    // Later runs its days together in one row: the two episodes of Jan 20, then the films card of
    // Jan 21.
    auto laterCards = cases[1].cards;
    laterCards.push_back("comingsoon.films.2027-01-21");
    EXPECT_EQ(rows[3], laterCards);

    // The shelves scroll sideways with no bar and no vertical scrolling.
    eachWidget(page, [&](Gtk::Widget& w) {
        if (auto* s = dynamic_cast<Gtk::ScrolledWindow*>(&w)) {
            Gtk::PolicyType h, v;
            s->get_policy(h, v);
            // EXTERNAL hides the bar yet leaves the content free to be wider than the view; NEVER
            // makes the height follow the cards.
            EXPECT_EQ(h, Gtk::PolicyType::EXTERNAL);
            EXPECT_EQ(v, Gtk::PolicyType::NEVER);
        }
    });
}

TEST_F(CSShelvesTest, BadgesTooltipsAndColours) {
    views(false);
    auto feed = full();
    feed.shows[0].nextIsOut = true;
    feed.shows[0].seenThrough = "S1 E1";
    // nextForYou holds copies of the rows, so it is assigned again after the edits; otherwise the
    // card in Next for you would still show the unedited row.
    feed.nextForYou = feed.shows;
    feed.spotlight->title.reset();
    auto& page = draw(CSShelves::rows(std::make_shared<const ComingSoonFeed>(feed), context(), 0));

    EXPECT_EQ(CSShelves::dayBadge(feed.thisWeek[0], feed), "Today");
    EXPECT_EQ(CSShelves::dayBadge(feed.later[0], feed), "Wed Jan 20");
    auto* card = named(page, "comingsoon.episode." + feed.thisWeek[0].episodes[0].id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(std::string(card->get_tooltip_text()), "Show 101 S1 E1, Streaming on Netflix");
    const auto cardTexts = labelTexts(*card);
    EXPECT_EQ(cardTexts.front(), "Today");
    const auto films = labelTexts(*named(page, "comingsoon.films.2027-01-05"));
    EXPECT_EQ(films.back(), "Today");

    auto* showNext = dynamic_cast<Gtk::Label*>(named(page, "comingsoon-show-next"));
    ASSERT_NE(showNext, nullptr);
    // The same next text has two styles: link colour at 11 on the show's card, whose next episode
    // is out, and primary text colour at 12 in the spotlight.
    EXPECT_EQ(std::string(showNext->get_attributes().to_string()), colour(Palette::dark().link, 11, CSText::Weight::semibold));
    auto* note = named(page, "comingsoon-spotlight-note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(labelTexts(*note), (std::vector<std::string>{"Seen through S1 E1", "Next: S1 E2"}));
    auto* spotNext = dynamic_cast<Gtk::Label*>(named(page, "comingsoon-spotlight-next"));
    EXPECT_EQ(std::string(spotNext->get_attributes().to_string()),
              colour(Palette::dark().textPrimary, 12, CSText::Weight::semibold));
    const auto spot = labelTexts(*named(page, "comingsoon-spotlight"));
    EXPECT_NE(std::find(spot.begin(), spot.end(), CSKit::noTitle), spot.end());
}

TEST_F(CSShelvesTest, NoNoteWithoutTheShowsRowAndCardsCallTheModel) {
    views(false);
    auto feed = full();
    // The row for show 101 stays in shows but now has neither text, which is enough to remove the
    // note. The spotlight's button for the show does not depend on them.
    feed.shows[0].nextText.reset();
    feed.nextForYou.clear();
    auto& page = draw(CSShelves::rows(std::make_shared<const ComingSoonFeed>(feed), context(), 0));
    EXPECT_EQ(named(page, "comingsoon-spotlight-note"), nullptr) << "neither seen-through nor next";
    EXPECT_NE(named(page, "comingsoon.spotlight.show.101"), nullptr);

    // A pointer click is handled by the main loop, hence the wait for the detail. The film's
    // activate() below is a direct call, and its detail is expected at once, replacing the day's.
    test::pointTo(*window, *named(page, "comingsoon.films.2027-01-05"), "click 1");
    ASSERT_TRUE(MainQueue::runUntil([&] { return m->detail.get().has_value(); }, test::waitCeiling));
    EXPECT_EQ(m->detail.get()->id(), "day:2027-01-05");
    auto* film = dynamic_cast<CSButton*>(named(page, "comingsoon.film." + feed.films[1].id));
    ASSERT_NE(film, nullptr);
    film->activate();
    EXPECT_EQ(m->detail.get()->id(), "film:" + feed.films[1].id);
}


TEST_F(CSShelvesTest, ALongShelfMakesItsCardsAsTheyScrollIntoViewInOrderWhereTheyBelong) {
    views(false);
    auto feed = emptyFeed();
    feed.thisWeekEnd = DayKey{2027, 1, 10};
    feed.shows = {showRow(101)};
    feed.nextForYou = {showRow(101), showRow(102)};
    // Five days of 30 episodes make one shelf of 150 cards, far more than the view holds.
    for (int d = 5; d < 10; ++d) {
        auto one = day(DayKey{2027, 1, d}, 30, 0, d == 5);
        for (auto& e : one.episodes) e.id = one.key.raw + "-" + e.id;  // one card name each
        feed.thisWeek.push_back(one);
    }
    std::vector<std::string> ids;
    for (const auto& d : feed.thisWeek)
        for (const auto& e : d.episodes) ids.push_back("comingsoon.episode." + e.id);
    auto& page = draw(CSShelves::rows(std::make_shared<const ComingSoonFeed>(feed), context(), 0));
    std::vector<CSLazyRow*> shelves;
    eachWidget(page, [&](Gtk::Widget& w) {
        if (auto* r = dynamic_cast<CSLazyRow*>(&w)) shelves.push_back(r);
    });
    // With no spotlight, films or later days, only Next for you and This week remain, in that
    // order.
    ASSERT_EQ(shelves.size(), 2u);
    CSLazyRow& week = *shelves[1];
    ASSERT_EQ(week.size(), ids.size());
    // Distance from one card's start to the next: the card's width and the 12 between cards.
    const double step = CSShelves::cardWidth + 12;
    // The cards made, their order among the row's children and their place.
    auto check = [&](const std::string& when) {
        std::size_t last = 0;
        bool first = true;
        for (auto* card = week.get_first_child(); card; card = card->get_next_sibling()) {
            const auto at = std::find(ids.begin(), ids.end(), csNameOf(*card));
            ASSERT_NE(at, ids.end()) << when << " " << csNameOf(*card);
            // The card's index in the whole shelf, not among the cards made. Positions are
            // measured in the row's own coordinates, so scrolling does not move them, and cards
            // not yet made must still have their space kept.
            const std::size_t index = std::size_t(at - ids.begin());
            EXPECT_TRUE(first || index > last) << when << ": out of order at " << index;
            first = false;
            last = index;
            graphene_point_t p;
            const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
            ASSERT_TRUE(gtk_widget_compute_point(card->gobj(), GTK_WIDGET(week.gobj()), &origin, &p));
            EXPECT_NEAR(p.x, double(index) * step, 0.5) << when << " card " << index;
        }
    };
    // 1200 points hold about ten cards; the made ones cover the view and a little past it.
    const int atStart = week.madeCount();
    EXPECT_GE(atStart, int(1200 / step) - 1);
    EXPECT_LE(atStart, int((1200 + 2 * CSLazyRow::ahead) / step) + 2);
    check("at the start");
    EXPECT_EQ(shelves[0]->madeCount(), 2) << "Next for you holds both";

    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(week.get_parent() ? week.get_parent()->get_parent() : nullptr);
    ASSERT_NE(scroller, nullptr);
    auto adjustment = scroller->get_hadjustment();
    // 150 cards have 149 gaps, so one gap of 12 comes off the 150 steps. The full length must be
    // known before the cards exist, or the end could not be scrolled to.
    EXPECT_NEAR(adjustment->get_upper(), double(ids.size()) * step - 12, 2) << "the whole row scrolls";
    // The furthest value the adjustment can take, reached in one jump so that the cards between
    // are passed over without being in view.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(week, ids.back()) != nullptr; }, test::waitCeiling));
    // The last card existing does not mean it has been placed; the frames let layout finish before
    // positions are read.
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 2));
    check("at the end");
    EXPECT_LT(week.madeCount(), int(ids.size()) / 2) << "the middle was never in view";
}

TEST_F(CSShelvesTest, TheFixtureShelvesDrawInBothLooks) {
    views(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return m->feed->spotlight && !m->feed->films.empty(); }, test::waitCeiling));
    // One copy of the model's feed serves both looks, so the two pictures differ by look and not
    // by content.
    auto feed = std::make_shared<const ComingSoonFeed>(m->feed.get());
    const auto folder = test::freshFolder("comingsoon-shelves-pictures");
    for (bool dark : {false, true}) {
        const Palette& palette = dark ? Palette::dark() : Palette::light();
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        for (const auto& r : CSShelves::rows(feed, context(palette), 0)) {
            auto* w = r.make();
            w->set_margin_top(int(r.gap));
            column->append(*w);
        }
        CSShape::Look ground = CSShape::padded(22);
        ground.fill = palette.background;
        auto* page = Gtk::make_managed<CSShape>(ground, column);
        // The page is drawn without a window, so no parent holds it while the picture is written.
        auto keep = test::owned(page);
        page->reference();
        EXPECT_EQ(OffscreenShot::write(*page, 1100, dark, folder, dark ? "shelves-dark" : "shelves-light", 0.2), 0);
    }
}

}  // namespace
}  // namespace orlen
