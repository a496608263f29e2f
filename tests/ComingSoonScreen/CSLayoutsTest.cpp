// The month grid with its day panel, the show board and the poster timeline
// drawn by GTK on the program's display over the model's real stores: the
// arrangements on either side of their widths, what each cell, card and lane
// holds, and clicks through the real pointer with the model's trace as the
// oracle.
#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <set>

#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSColumns.hpp"
#include "ComingSoonScreen/CSDrawnFilmStack.hpp"
#include "ComingSoonScreen/CSDayPanel.hpp"
#include "ComingSoonScreen/CSLayoutRows.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSLazyColumn.hpp"
#include "ComingSoonScreen/CSLaneLabel.hpp"
#include "ComingSoonScreen/CSEpisodeChip.hpp"
#include "ComingSoonScreen/CSHelpTips.hpp"
#include "ComingSoonScreen/CSMonthCell.hpp"
#include "ComingSoonScreen/CSMonthGrid.hpp"
#include "ComingSoonScreen/CSPair.hpp"
#include "ComingSoonScreen/CSPosterTimeline.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSShowBoard.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSTimelineCell.hpp"
#include "ComingSoonViewFixture.hpp"
#include "Settings/SettingsOpener.hpp"
#include "support/OwnedWidget.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

// Gives its child exactly the width the test sets, whatever the window's.
class Width : public Gtk::Widget {
public:
    // The START alignments keep a larger window from stretching the frame: it stays at the top
    // left at the size it asks for.
    Width(Gtk::Widget& child, int width) : child_(child), width_(width) {
        child_.set_parent(*this);
        set_halign(Gtk::Align::START);
        set_valign(Gtk::Align::START);
    }
    // The answer of `measure_vfunc` changes with `width_`, and GTK keeps measured sizes until told
    // otherwise. Without the queued resize the child would stay at the old width.
    void setWidth(int width) {
        width_ = width;
        queue_resize();
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        mb = nb = -1;
        // Minimum and natural are the same, which leaves a parent no range to choose from. The
        // child's own minimum width is not asked for, so a test can set any width it wants to try.
        if (o == Gtk::Orientation::HORIZONTAL) {
            minimum = natural = width_;
            return;
        }
        int b1 = -1, b2 = -1;
        // The height is asked for `width_`, not for the width GTK passes in, so it belongs to the
        // width the child is given in `size_allocate_vfunc`.
        child_.measure(o, width_, minimum, natural, b1, b2);
    }
    void size_allocate_vfunc(int, int height, int) override {
        // The allotted width is ignored in favour of `width_`; just the height comes from the
        // parent. The -1 means no baseline.
        child_.size_allocate(Gdk::Rectangle(0, 0, width_, height), -1);
    }

private:
    Gtk::Widget& child_;
    int width_;
    qx::QXChildRelease release_{*this};
};

// Gives its child the test's width and no more than the child's minimum height.
class AtMinimum : public Gtk::Widget {
public:
    AtMinimum(Gtk::Widget& child, int width) : child_(child), width_(width) {
        child_.set_parent(*this);
        set_halign(Gtk::Align::START);
        set_valign(Gtk::Align::START);
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        mb = nb = -1;
        if (o == Gtk::Orientation::HORIZONTAL) {
            minimum = natural = width_;
            return;
        }
        int n = 0, b1 = -1, b2 = -1;
        child_.measure(o, width_, minimum, n, b1, b2);
        // Reporting the child's minimum as the natural height too is what holds the child to it:
        // aligned to START, this frame gets its natural height and no share of the window's spare
        // room. The child's real natural height ends in `n` and is dropped.
        natural = minimum;
    }
    void size_allocate_vfunc(int, int height, int) override {
        child_.size_allocate(Gdk::Rectangle(0, 0, width_, height), -1);
    }

private:
    Gtk::Widget& child_;
    int width_;
    qx::QXChildRelease release_{*this};
};

// Taken by value, so that each has an address to hand to the C function even when the caller
// passes a temporary.
bool same(GdkRGBA a, GdkRGBA b) { return gdk_rgba_equal(&a, &b); }

// The help the grid shows while the pointer rests on the middle of `control`
// ("" for none, or for another control's).
std::string hovered(Gtk::Widget& grid, Gtk::Widget& control) {
    const auto shown = CSHelpTips::over(grid, control);
    return shown && shown->control == &control ? shown->text : "";
}

class RecordingSettings final : public SettingsOpener {
public:
    // Both ways of opening add to this one list in the order they come, so a test can check the
    // number of openings as well as their sections. The text searched for is dropped.
    std::vector<std::optional<std::string>> opened;
    void openSettings(std::optional<std::string> section) override { opened.push_back(std::move(section)); }
    void openSettingsSearching(std::string section, std::string) override { opened.push_back(std::move(section)); }
};

class CSLayoutsTest : public ComingSoonViewFixture {
protected:
    RecordingSettings settings;
    // Set by `showAt` and owned by the window through its parentage, so it is valid just while
    // that child is shown. `resize` needs a `showAt` before it.
    Width* frame = nullptr;

    // Five weeks from Monday 4 January 2027; today the 5th, the window to
    // 5 February; the days given are put in their cells.
    static ComingSoonFeed weeks(const std::vector<ComingSoonFeed::Day>& days) {
        // The days go in twice: whole into `feed.days`, and one by one into the cell with the same
        // key. A day outside the five weeks stays in the list and reaches no cell.
        auto feed = emptyFeed();
        feed.days = days;
        for (int w = 0; w < 5; ++w) {
            ComingSoonFeed::Week week;
            for (int d = 0; d < 7; ++d) {
                // `n` runs from 4 to 38. Week 3, day 6 gives 31, still 31 January; week 4, day 0
                // gives 32, so 1 February; the last cell gives 38, 7 February. The 6th and 7th lie
                // past the window's end.
                const int n = 4 + w * 7 + d;  // day of January, past 31 into February
                const DayKey key = n <= 31 ? DayKey{2027, 1, n} : DayKey{2027, 2, n - 31};
                ComingSoonFeed::Cell cell;
                cell.key = key;
                cell.isToday = key.raw == feed.today.raw;
                cell.inWindow = key >= feed.today && key <= feed.end;
                for (const auto& day : days)
                    if (day.key.raw == key.raw) cell.day = day;
                week.cells.push_back(cell);
            }
            week.start = week.cells.front().key;
            week.label = "Week " + std::to_string(w + 1);
            feed.weeks.push_back(week);
        }
        return feed;
    }
    // Upcoming episode `i` falls on January 4 + i: the first on the 5th, which is today, and the
    // fourteenth on the 18th. More than 27 would run past the 31st, as the month is fixed.
    static ComingSoonFeed::ShowRow showRow(std::int64_t id, int upcoming = 0) {
        ComingSoonFeed::ShowRow row;
        row.showID = id;
        row.name = "Show " + std::to_string(id);
        row.channelID = "netflix";
        row.channelName = "Netflix";
        row.whereText = "Streaming on Netflix";
        row.nextText = "Next: S1 E2";
        for (int i = 1; i <= upcoming; ++i) {
            auto e = episode(id, i);
            e.day = DayKey{2027, 1, 4 + i};
            row.upcoming.push_back(e);
        }
        return row;
    }
    // Runs the fixture's own set-up first and then points the services at the recorder, so
    // pressing the invitation's button ends up in `settings.opened`. Each test calls it before it
    // asks for `context()`.
    void views(bool fixtures = false) {
        ComingSoonViewFixture::views(fixtures);
        services->settings = &settings;
    }
    // `child` at exactly `width` in a window of its own.
    void showAt(Gtk::Widget& child, int width) {
        // The window is wider than any width used with it here, so it is the frame that decides
        // the child's width. Each call makes a new frame and `frame` then names the latest one.
        frame = Gtk::make_managed<Width>(child, width);
        show(*frame, 1500, 1000);
        window->set_decorated(false);
    }
    void resize(int width) {
        // The new width takes effect when GTK lays out its next frames, so sizes and arrangements
        // are read after a wait of three. A failed wait ends this helper, not the test that called
        // it.
        frame->setWidth(width);
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    }
    // Goes through the real pointer, so the widget must lie within the window. What is below its
    // bottom has to be activated directly, as the board's last button is.
    void click(Gtk::Widget& w) { test::pointTo(*window, w, "click 1"); }
    // Keeps the main loop running until the newest trace line matches. Earlier lines do not count,
    // so each click has to be checked before the next one is made.
    bool traced(const std::string& line) {
        return MainQueue::runUntil([&] { return trace->lastLine() == line; }, test::waitCeiling);
    }
    // With `onScreen` a widget counts when it is visible and mapped, which leaves out a cell's
    // candidates that were made but not chosen. Pass false to count what was made, such as cards
    // scrolled out of the view.
    static std::vector<std::string> namedStarting(Gtk::Widget& root, const std::string& prefix, bool onScreen = true) {
        std::vector<std::string> out;
        eachWidget(root, [&](Gtk::Widget& w) {
            const std::string name = csNameOf(w);
            if (name.starts_with(prefix) && (!onScreen || w.is_drawable())) out.push_back(name);
        });
        return out;
    }
    // Pango attribute lists are compared as text: a plain label gets the style through
    // `CSText::apply`, and its attributes written out are what a text with that colour, size and
    // weight must show.
    static std::string attrs(const RGB& c, double size, CSText::Weight weight) {  // as a label sets them
        Gtk::Label reference;
        CSText::apply(reference, {size, weight, c});
        return reference.get_attributes().to_string();
    }
    static ComingSoonFeed::Day broadcastDay(DayKey key) {
        auto d = day(key, 1, 0);
        d.episodes[0].isBroadcast = true;
        return d;
    }
};

// ---- month grid

TEST_F(CSLayoutsTest, GridBordersFollowTheSelectionAndCellsShowTheirDate) {
    views();
    auto feed = std::make_shared<const ComingSoonFeed>(weeks({day(DayKey{2027, 1, 8}, 1, 0)}));
    m->selectedDay = std::nullopt;  // the model's own feed selected its first day
    auto* grid = Gtk::make_managed<CSMonthGrid>(feed, context());
    showAt(*grid, 1200);
    const auto& p = Palette::dark();
    // Looks the cell up anew on each call, so after a change of selection it reads the border the
    // cell has now. The date must be one of the 35 in the grid, since the cast is not checked.
    auto look = [&](const std::string& raw) {
        return dynamic_cast<CSShape*>(named(*grid, "comingsoon-cell-" + raw))->look();
    };
    // No selection: today carries the selection border, not its own.
    EXPECT_EQ(look("2027-01-05").stroke, p.textPrimary);
    EXPECT_DOUBLE_EQ(look("2027-01-05").strokeAlpha, 0.7);
    EXPECT_DOUBLE_EQ(look("2027-01-05").strokeWidth, 1.5);
    EXPECT_EQ(look("2027-01-06").stroke, p.textSecondary);
    EXPECT_DOUBLE_EQ(look("2027-01-06").strokeAlpha, 0.16);
    // The panel falls back the same way as the border: with nothing selected its heading is
    // today's.
    EXPECT_EQ(std::string(dynamic_cast<CSTextBlock*>(named(*named(*grid, "comingsoon-daypanel"), "comingsoon-panel-heading"))
                  ->text()),
              ComingSoonText::heading(feed->today, feed->today, feed->calendar));

    m->selectedDay = DayKey{2027, 1, 8};
    // The grid answers a change in the model through the main loop, so the border is waited for.
    // Once the 8th has taken it, today goes back to its own colour at the same width of 1.5.
    ASSERT_TRUE(MainQueue::runUntil([&] { return look("2027-01-08").stroke == p.textPrimary; }, test::waitCeiling));
    EXPECT_EQ(look("2027-01-05").stroke, p.signedIn);
    EXPECT_DOUBLE_EQ(look("2027-01-05").strokeWidth, 1.5);
    EXPECT_EQ(look("2027-01-06").stroke, p.textSecondary);

    // Out of the window (the 4th, before today): background at 70 %; inside: surface, opaque.
    EXPECT_EQ(look("2027-01-04").fill, p.background);
    // GTK keeps opacity in 255 steps, so 0.7 comes back as 178/255 or 179/255, about 0.698 or
    // 0.702. The tolerance covers that; 1.0 is kept exactly.
    EXPECT_NEAR(named(*grid, "comingsoon-cell-2027-01-04")->get_opacity(), 0.7, 0.005);
    EXPECT_EQ(look("2027-01-06").fill, p.surface);
    EXPECT_DOUBLE_EQ(named(*grid, "comingsoon-cell-2027-01-06")->get_opacity(), 1.0);

    // Dates: the 1st its short date, others their number; TODAY only on today.
    struct Case {
        std::string raw, date;
        bool todayMark;
    };
    for (const Case& c : {Case{"2027-02-01", ComingSoonText::shortText(DayKey{2027, 2, 1}), false},
                          Case{"2027-01-06", "6", false}, Case{"2027-01-05", "5", true}}) {
        auto* cell = dynamic_cast<CSMonthCell*>(named(*grid, "comingsoon-cell-" + c.raw));
        ASSERT_NE(cell, nullptr) << c.raw;
        EXPECT_EQ(cell->dateText(), c.date) << c.raw;
        EXPECT_EQ(cell->hasTodayMark(), c.todayMark) << c.raw;
    }
    // Weekday names from the first week, upper-cased.
    auto weekdays = labelTexts(*named(*grid, "comingsoon-weekdays"));
    ASSERT_EQ(weekdays.size(), 7u);
    // Upper-cased through Glib::ustring, which handles UTF-8, because a weekday's name may hold
    // letters outside ASCII.
    EXPECT_EQ(weekdays[0], std::string(Glib::ustring(ComingSoonText::weekdayShort(DayKey{2027, 1, 4}, feed->calendar)).uppercase()));

    // The header's accessible text.
    const auto& cells = feed->weeks[0].cells;
    // The week starts on the 4th, so `cells[1]` is the 5th, which has no day in this feed, and
    // `cells[4]` is the 8th, which was given one.
    EXPECT_EQ(CSMonthGrid::cellLabel(cells[1], *feed), ComingSoonText::longText(cells[1].key, feed->calendar) +
                                                           ", nothing");
    EXPECT_EQ(CSMonthGrid::cellLabel(cells[4], *feed),
              ComingSoonText::longText(cells[4].key, feed->calendar) + ", summary");
}

TEST_F(CSLayoutsTest, GridTakesThePanelFrom1132AndADayClickFollowsTheArrangement) {
    views();
    m->select(ComingSoonLayout::monthGrid);
    auto feed = std::make_shared<const ComingSoonFeed>(
        weeks({day(DayKey{2027, 1, 8}, 1, 0), day(DayKey{2027, 1, 9}, 0, 1)}));
    auto* grid = Gtk::make_managed<CSMonthGrid>(feed, context());
    // One pixel under the width that brings the panel. In the narrow arrangement the holder
    // remains a child and is merely not shown, which is why it can be found here and the same
    // pointer serves after the resize.
    showAt(*grid, 1131);
    auto* panel = named(*grid, "comingsoon-daypanel-holder");
    EXPECT_EQ(grid->arrangement().wide(), std::optional<bool>(false));
    EXPECT_FALSE(m->monthPanelInline);
    EXPECT_FALSE(panel->get_child_visible());

    click(*named(*grid, "comingsoon.day.2027-01-08"));
    ASSERT_TRUE(traced("day 2027-01-08 -> detail"));
    // Cleared so that the check after the next click means something: a detail left over from this
    // click would look like one opened by the wide arrangement.
    m->detail = std::nullopt;

    resize(1132);
    EXPECT_EQ(grid->arrangement().wide(), std::optional<bool>(true));
    EXPECT_TRUE(m->monthPanelInline);
    EXPECT_TRUE(panel->get_child_visible());
    EXPECT_EQ(panel->get_width(), 310);
    click(*named(*grid, "comingsoon.day.2027-01-09"));
    ASSERT_TRUE(traced("day 2027-01-09 -> panel"));
    EXPECT_FALSE(m->detail->has_value());
    // The panel is refilled through the main loop, so its film is waited for. The date in the
    // film's id is the fixture's own and not the 9th, the day it is listed under here.
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*panel, "comingsoon.film.film-1-2027-01-15") != nullptr; },
                                    test::waitCeiling));

    // Narrow again, then wide again: each arrangement writes the flag as it comes.
    resize(1000);
    EXPECT_FALSE(m->monthPanelInline);
    click(*named(*grid, "comingsoon.day.2027-01-08"));
    ASSERT_TRUE(traced("day 2027-01-08 -> detail"));
    m->detail = std::nullopt;
    m->monthPanelInline = false;  // the flag is rewritten when the wide one comes back
    resize(1132);
    EXPECT_TRUE(m->monthPanelInline);
    click(*named(*grid, "comingsoon.day.2027-01-09"));
    ASSERT_TRUE(traced("day 2027-01-09 -> panel"));
}

TEST_F(CSLayoutsTest, CellsShowAsManyEpisodesAsFitAndTheirFilmsByTheEpisodeCount) {
    views();
    auto oneAndThree = day(DayKey{2027, 1, 7}, 1, 3);
    const auto feed = std::make_shared<const ComingSoonFeed>(
        weeks({day(DayKey{2027, 1, 6}, 5, 2), oneAndThree, day(DayKey{2027, 1, 8}, 0, 3),
               broadcastDay(DayKey{2027, 1, 12})}));
    auto* grid = Gtk::make_managed<CSMonthGrid>(feed, context());
    showAt(*grid, 1200);
    struct Case {
        std::string raw;
        std::size_t episodes, films;
        std::optional<std::string> moreEpisodes, moreFilms;
        bool stack;
    };
    // The films get less room the more episodes there are. Five episodes show three with "+2
    // more", and their films become a stack; one episode leaves room for one of three films, so
    // "+2 more"; no episode leaves room for two of three, so "+1 more".
    for (const Case& c : {Case{"2027-01-06", 3, 0, "+2 more", std::nullopt, true},
                          Case{"2027-01-07", 1, 1, std::nullopt, "+2 more", false},
                          Case{"2027-01-08", 0, 2, std::nullopt, "+1 more", false}}) {
        auto* cell = named(*grid, "comingsoon-cell-" + c.raw);
        EXPECT_EQ(namedStarting(*cell, "comingsoon.episode.").size(), c.episodes) << c.raw;
        EXPECT_EQ(namedStarting(*cell, "comingsoon.film.").size(), c.films) << c.raw;
        auto more = namedStarting(*cell, "comingsoon.more.");
        EXPECT_EQ(!more.empty(), c.moreEpisodes.has_value()) << c.raw;
        if (c.moreEpisodes) {
            EXPECT_EQ(labelTexts(*press->control("comingsoon.more." + c.raw)),
                      std::vector<std::string>{*c.moreEpisodes});
            // The help names what the link stands for: of five episodes the first three have
            // chips, so the fourth and fifth are listed.
            EXPECT_EQ(hovered(*grid, *press->control("comingsoon.more." + c.raw)), "Show 104 S1 E4, Show 105 S1 E5");
        }
        auto* films = press->control("comingsoon.films." + c.raw);
        ASSERT_NE(films, nullptr) << c.raw;
        EXPECT_TRUE(films->is_drawable()) << c.raw;
        // `comingsoon.films.` names one control per day in either form, the drawn stack or the
        // link with its count, so the type is what tells them apart.
        EXPECT_EQ(dynamic_cast<CSDrawnFilmStack*>(films) != nullptr, c.stack) << c.raw;
        if (c.moreFilms) {
            EXPECT_EQ(labelTexts(*films), std::vector<std::string>{*c.moreFilms}) << c.raw;
        }
    }
    // A link lists the films without a chip, here the second and third. A stack has no chips
    // beside it, so its help lists them all.
    EXPECT_EQ(hovered(*grid, *press->control("comingsoon.films.2027-01-07")), "Film 2, Film 3");
    EXPECT_EQ(hovered(*grid, *press->control("comingsoon.films.2027-01-06")), "Film 1, Film 2");

    // A chip's texts and help; a broadcast without an outlet reads "Broadcast".
    auto* chip = press->control("comingsoon.episode." + oneAndThree.episodes[0].id);
    EXPECT_EQ(hovered(*grid, *chip), "Show 101 S1 E1, Streaming on Netflix. Click to open it on Netflix.");
    auto texts = labelTexts(*named(*grid, "comingsoon-cell-2027-01-12"));
    // Searched for among the cell's texts, because the date and the show's name are read along
    // with it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "S1 E1 \u00B7 Broadcast"), texts.end());
    auto withOutlet = broadcastDay(DayKey{2027, 1, 12}).episodes[0];
    withOutlet.outlet = "BBC One";
    EXPECT_EQ(CSMonthGrid::chipWhere(withOutlet), "Broadcast on BBC One");
}

TEST_F(CSLayoutsTest, ACellGivenLessHeightFallsBackToFewerEpisodes) {
    views();
    const auto d = day(DayKey{2027, 1, 6}, 5, 0);
    const auto feed = std::make_shared<const ComingSoonFeed>(weeks({d}));
    auto* cell = CSMonthGrid::makeCell(feed->weeks[0].cells[2], feed, context());
    // Candidates are the numbers of episodes a cell may show, from most to fewest. Five episodes
    // are capped at three, and the list goes down to none.
    EXPECT_EQ(cell->counts(), CSMonthGrid::candidates(d));
    EXPECT_EQ(CSMonthGrid::candidates(d), (std::vector<std::size_t>{3, 2, 1, 0}));
    showAt(*cell, 150);
    const int w = 150 - 2 * CSMonthCell::padding;
    EXPECT_GT(cell->entriesHeight(3, w), cell->entriesHeight(2, w));
    EXPECT_GT(cell->entriesHeight(2, w), cell->entriesHeight(1, w));
    // `choose` takes the largest candidate whose entries fit. A height that fits exactly is
    // enough, and one pixel less falls to the next. With a height of 1 nothing fits, and the last
    // candidate, 0, is the answer all the same.
    EXPECT_EQ(cell->choose(w, cell->entriesHeight(3, w)), 3u);
    EXPECT_EQ(cell->choose(w, cell->entriesHeight(3, w) - 1), 2u);
    EXPECT_EQ(cell->choose(w, cell->entriesHeight(1, w)), 1u);
    EXPECT_EQ(cell->choose(w, 1), 0u);
    // The link for two was made when `choose` came past that candidate above. Two of five shown
    // leave three, hence "+3 more".
    ASSERT_NE(cell->link(2), nullptr);
    EXPECT_EQ(labelTexts(*cell->link(2)), std::vector<std::string>{"+3 more"});
}

TEST_F(CSLayoutsTest, ACellsEntriesSitAtTheTopAsHighAsTheyAsk) {
    views();
    const auto d = day(DayKey{2027, 1, 6}, 5, 2);
    const auto feed = std::make_shared<const ComingSoonFeed>(weeks({d}));
    auto* cell = CSMonthGrid::makeCell(feed->weeks[0].cells[2], feed, context());
    // This cell never goes into a window, so no parent owns it; it is held here for the length of
    // the test.
    auto sink = test::owned<Gtk::Widget>(cell);
    auto height = [&](Gtk::Widget& w, int width, bool least) {
        int mn = 0, nt = 0, b1 = -1, b2 = -1;
        w.measure(Gtk::Orientation::VERTICAL, width, mn, nt, b1, b2);
        return least ? mn : nt;
    };
    struct Case {
        const char* what;
        int height;         // the cell's; -1: 40 more than it asks, 0: what it asks, else that
        std::size_t shown;  // episodes on screen
        bool own;           // each entry as high as it asks (else its least)
    };
    // "roomy" shows that spare height is not shared out among the entries, "exact" that the
    // natural height holds all three episodes, and "squeezed" that a height of 1 drops every chip
    // and gives the link and the stack their least heights.
    for (const auto& c : std::vector<Case>{{"roomy", -1, 3, true}, {"exact", 0, 3, true}, {"squeezed", 1, 0, false}})
        for (int width : {150, 211}) {
            const std::string at = std::string(c.what) + " at " + std::to_string(width);
            const int asked = height(*cell, width, false);
            const int room = c.height < 0 ? asked + 40 : c.height == 0 ? asked : c.height;
            // Allocated by hand, without a window, so that the cell gets exactly the room of the
            // case.
            cell->size_allocate(Gdk::Rectangle(0, 0, width, room), -1);
            ASSERT_EQ(cell->shown(), c.shown) << at;
            // Under the header row, 4 apart, each as wide as the cell inside.
            const int inside = width - 2 * CSMonthCell::padding;
            int y = CSMonthCell::padding + cell->header().get_height() + CSMonthCell::spacing;
            std::vector<Gtk::Widget*> entries;
            eachWidget(*cell, [&](Gtk::Widget& w) {
                // Takes the cell's direct children apart from the header. Candidates not chosen
                // are children too, so child visibility sorts them out; being drawable would not
                // do, as nothing is mapped outside a window.
                if (w.get_parent() == cell && &w != &cell->header() && w.get_child_visible()) entries.push_back(&w);
            });
            ASSERT_EQ(entries.size(), c.shown + 2) << at << ": the chips, the link and the stack";
            for (auto* e : entries) {
                graphene_rect_t r;
                ASSERT_TRUE(gtk_widget_compute_bounds(e->gobj(), cell->gobj(), &r)) << at;
                EXPECT_EQ(int(r.origin.y), y) << at << " " << csNameOf(*e);
                // The width is checked just for entries that fill the line; one aligned otherwise
                // may be narrower than the inside.
                if (e->get_halign() == Gtk::Align::FILL) { EXPECT_EQ(int(r.size.width), inside) << at; }
                EXPECT_EQ(int(r.size.height), height(*e, inside, !c.own)) << at << " " << csNameOf(*e);
                // The next entry has to start one spacing below this one. In the roomy case the
                // extra 40 pixels therefore stay empty under the last entry.
                y += int(r.size.height) + CSMonthCell::spacing;
            }
        }
}

TEST_F(CSLayoutsTest, ACellsHeaderPutsItsMarkAndDateWhereItsBoxesPutThem) {
    views();
    const auto feed = std::make_shared<const ComingSoonFeed>(weeks({}));
    const auto& p = Palette::dark();
    for (bool today : {true, false})
        for (auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL})
            for (int width : {20, 150, 211}) {
                const auto& data = feed->weeks[today ? 0 : 4].cells[today ? 1 : 4];  // the 5th is today; 5 Feb
                const std::string at = std::string(today ? "today" : "a day") +
                                       (direction == Gtk::TextDirection::RTL ? " rtl" : "") + " at " +
                                       std::to_string(width);
                auto* cell = CSMonthGrid::makeCell(data, feed, context());
                auto sinkCell = test::owned<Gtk::Widget>(cell);
                // The boxes a header was: the mark, an empty space, the date, 4 apart.
                auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
                auto sinkRow = test::owned<Gtk::Widget>(row);
                Gtk::Label* mark = nullptr;
                if (today) {
                    mark = CSText::make("TODAY", {10, CSText::Weight::bold, p.signedIn, 1, false, true});
                    mark->set_valign(Gtk::Align::CENTER);
                    row->append(*mark);
                }
                // The empty box takes the spare width and pushes the date to the far end. It
                // counts for the spacing as well: without a mark the row asks for 4 plus the date,
                // with one for the mark, 4, 4 and the date.
                auto* space = Gtk::make_managed<Gtk::Box>();
                space->set_hexpand(true);
                row->append(*space);
                auto* date = CSText::make(CSMonthGrid::dateText(data.key), {12, CSText::Weight::semibold, p.textPrimary, 1, false, true});
                date->set_valign(Gtk::Align::CENTER);
                row->append(*date);
                // On the cell itself it is enough, as the header's texts are no child widgets but
                // rectangles it works out. The row is built of real widgets, and each of them
                // needs the direction set.
                cell->set_direction(direction);
                eachWidget(*row, [direction](Gtk::Widget& w) { w.set_direction(direction); });
                int rowLeast = 0, rowWhole = 0, cellLeast = 0, cellWhole = 0, b1 = -1, b2 = -1;
                row->measure(Gtk::Orientation::HORIZONTAL, -1, rowLeast, rowWhole, b1, b2);
                cell->measure(Gtk::Orientation::HORIZONTAL, -1, cellLeast, cellWhole, b1, b2);
                EXPECT_EQ(cellLeast, rowLeast + 2 * CSMonthCell::padding) << at;
                EXPECT_EQ(cellWhole, rowWhole + 2 * CSMonthCell::padding) << at;
                // GTK gives no widget less than its minimum, so where the row asks for more than
                // the case's width the two are compared at the row's least width. The cell then
                // gets the padding on both sides on top.
                const int w = std::max(width, rowLeast);
                int rowHigh = 0;
                row->measure(Gtk::Orientation::VERTICAL, w, b1, rowHigh, b1, b2);
                row->size_allocate(Gdk::Rectangle(0, 0, w, rowHigh), -1);
                cell->size_allocate(Gdk::Rectangle(0, 0, w + 2 * CSMonthCell::padding, 120), -1);
                auto placed = [&](Gtk::Widget& label) {
                    graphene_rect_t r;
                    EXPECT_TRUE(gtk_widget_compute_bounds(label.gobj(), GTK_WIDGET(row->gobj()), &r));
                    // The row was allocated at 0, 0, while the cell's boxes are counted from the
                    // cell's corner, so the padding is added on both axes.
                    return Gdk::Rectangle(int(r.origin.x) + CSMonthCell::padding, int(r.origin.y) + CSMonthCell::padding,
                                          int(r.size.width), int(r.size.height));
                };
                // Hides the colour comparison of the same name for the rest of this loop and
                // compares rectangles by position and size.
                auto same = [](const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
                    return a.get_x() == b.get_x() && a.get_y() == b.get_y() && a.get_width() == b.get_width() &&
                           a.get_height() == b.get_height();
                };
                EXPECT_TRUE(same(cell->dateBox(), placed(*date))) << at;
                if (mark) { EXPECT_TRUE(same(cell->markBox(), placed(*mark))) << at; }
                EXPECT_EQ(cell->hasTodayMark(), today) << at;
                EXPECT_EQ(cell->header().get_height(), rowHigh) << at;
                EXPECT_EQ(cell->header().get_width(), w) << at;
            }
}

TEST_F(CSLayoutsTest, DayPanelSaysNothingLandsOrCaptionsItsGroups) {
    views();
    const auto feed = weeks({day(DayKey{2027, 1, 6}, 1, 3)});
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // A day without entries is passed as a null pointer, and the panel then holds its heading and
    // one sentence.
    auto* empty = CSDayPanel::make(DayKey{2027, 1, 20}, nullptr, feed, context());
    auto* full = CSDayPanel::make(DayKey{2027, 1, 6}, feed.day(DayKey{2027, 1, 6}), feed, context());
    box->append(*empty);
    box->append(*full);
    showAt(*box, 310);
    EXPECT_EQ(labelTexts(*empty), (std::vector<std::string>{ComingSoonText::heading(DayKey{2027, 1, 20}, feed.today,
                                                                                     feed.calendar),
                                                             "Nothing lands on this day."}));
    std::vector<std::string> captions;
    eachWidget(*full, [&](Gtk::Widget& w) {
        if (std::string(w.get_name()) == "comingsoon-panel-caption")
            captions.push_back(dynamic_cast<Gtk::Label&>(w).get_text());
    });
    EXPECT_EQ(captions, (std::vector<std::string>{"1 EPISODE", "3 FILMS"}));
    // One episode and three films are four entries, and the panel holds four dividers.
    EXPECT_EQ(namedStarting(*full, "comingsoon-panel-divider").size(), 4u);
}

TEST_F(CSLayoutsTest, AVeryLongShowNameStaysOnTwoLinesAndTheColumnsEqual) {
    views();
    auto d = day(DayKey{2027, 1, 6}, 1, 0);
    d.episodes[0].showName = std::string(500, 'W');
    const auto feed = std::make_shared<const ComingSoonFeed>(weeks({d}));
    auto* grid = Gtk::make_managed<CSMonthGrid>(feed, context());
    // This makes 1002. Less the 36 for the gaps it leaves 966, which divides by seven into 138
    // with no remainder, so an unequal column would be the long name's doing and not rounding. It
    // is also under 1132, so no panel takes a share.
    showAt(*grid, 36 + 7 * 138);  // six gaps of 6 and seven whole columns
    std::set<int> widths;
    for (const auto& cell : feed->weeks[0].cells) widths.insert(named(*grid, "comingsoon-cell-" + cell.key.raw)->get_width());
    EXPECT_EQ(widths.size(), 1u) << "seven equal columns";
    auto* chip = dynamic_cast<CSEpisodeChip*>(press->control("comingsoon.episode." + d.episodes[0].id));
    ASSERT_NE(chip, nullptr);
    // The chip keeps all 500 characters of the name. Two lines is a limit on what is drawn, not on
    // the text.
    ASSERT_EQ(chip->name().size(), 500u);
    EXPECT_EQ(chip->nameLines(), 2);
}

// ---- show board

TEST_F(CSLayoutsTest, BoardWithoutShowsInvitesExceptUnderTheFilmsFilter) {
    views();
    for (auto filter : {ComingSoonFilter::everything, ComingSoonFilter::episodes, ComingSoonFilter::films}) {
        auto feed = emptyFeed();
        feed.filter = filter;
        auto* board = CSShowBoard::make(feed, context());
        auto sink = test::owned(board);
        board->reference();
        // Without followed shows both other filters invite the user to choose some; under the
        // films filter the board is about films alone and the invitation is left out.
        const bool invites = filter != ComingSoonFilter::films;
        EXPECT_EQ(named(*board, "comingsoon-invitation") != nullptr, invites) << int(filter);
        EXPECT_NE(named(*board, "comingsoon-board-films-heading"), nullptr) << "the heading over an empty grid";
    }
    auto feed = emptyFeed();
    feed.films = {film(1), film(2)};
    auto* board = CSShowBoard::make(feed, context());
    showAt(*board, 900);
    auto texts = labelTexts(*named(*board, "comingsoon-invitation"));
    EXPECT_EQ(texts, (std::vector<std::string>{CSShowBoard::inviteTitle, CSShowBoard::inviteText,
                                               "Choose shows to follow\u2026"}));
    click(*press->control("comingsoon.follow"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !settings.opened.empty(); }, test::waitCeiling));
    // Compared as a whole list, so a click that opened the settings twice would fail too.
    EXPECT_EQ(settings.opened, (std::vector<std::optional<std::string>>{std::string("shows")}));
}

TEST_F(CSLayoutsTest, BoardSetsTheFilmsColumnBesideFrom936AndCapsItAtTwelve) {
    views();
    m->select(ComingSoonLayout::showBoard);
    // Twelve films are the most the board shows, thirteen the first number that needs the button.
    // The column holds twelve cards either way.
    for (int films : {12, 13}) {
        auto feed = emptyFeed();
        feed.shows = {showRow(101, 2)};
        for (int i = 1; i <= films; ++i) feed.films.push_back(film(i));
        auto* board = CSShowBoard::make(feed, context());
        showAt(*board, 936);
        auto* pair = dynamic_cast<CSPair*>(board);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->wide(), std::optional<bool>(true)) << films;
        auto* column = named(*board, "comingsoon-board-filmscolumn");
        EXPECT_EQ(column->get_width(), 360) << films;
        double x = 0, y = 0;
        column->translate_coordinates(*board, 0, 0, x, y);
        // Beside the shows the films column takes the right 360 of the 936 pixels, so it starts at
        // 576. One pixel less stacks the two: it then starts at 0 and lies lower down.
        EXPECT_EQ(int(x), 936 - 360);
        EXPECT_EQ(namedStarting(*column, "comingsoon.film.").size(), 12u) << films;
        auto* all = named(*board, "comingsoon-board-showall");
        EXPECT_EQ(all != nullptr, films == 13);
        resize(935);
        EXPECT_EQ(pair->wide(), std::optional<bool>(false)) << films;
        column->translate_coordinates(*board, 0, 0, x, y);
        EXPECT_EQ(int(x), 0);
        EXPECT_GT(y, 0);
        if (all) {
            EXPECT_EQ(labelTexts(*all), std::vector<std::string>{"Show all 13 films in Agenda"});
            // Below the window's bottom: pressed as a click would.
            dynamic_cast<CSButton*>(all)->activate();
            ASSERT_TRUE(MainQueue::runUntil([&] { return m->layout.get() == ComingSoonLayout::agenda; },
                                            test::waitCeiling));
        }
        // Takes this round's board down before the next one is made; the pointers to its widgets
        // must not be used after this.
        window->unset_child();
    }
}

TEST_F(CSLayoutsTest, ShowCardsColourTheNextLineAndCapTheirDateChips) {
    views();
    auto feed = emptyFeed();
    // Fourteen upcoming episodes are more than a card shows, which is what the count of ten chips
    // below rests on. The first is set to today and given a time, so that one chip differs from
    // the rest.
    auto out = showRow(101, 14);
    out.upcoming[0].day = feed.today;
    out.upcoming[0].timeText = "9pm";
    out.nextIsOut = true;
    auto waiting = showRow(102, 1);
    feed.shows = {out, waiting};
    auto* board = CSShowBoard::make(feed, context());
    showAt(*board, 1200);
    const auto& p = Palette::dark();
    // Returns a readable text when the line is missing, so the comparison fails with a message and
    // not on a null pointer.
    auto next = [&](std::int64_t id) -> std::string {
        auto* line = dynamic_cast<CSTextBlock*>(
            named(*named(*board, "comingsoon-board-show-" + std::to_string(id)), "comingsoon-board-next"));
        return line ? std::string(line->attributes().to_string()) : std::string("no next line");
    };
    // A show whose next episode is out has its line in the link colour; one still waiting has it
    // in the ordinary text colour.
    EXPECT_EQ(next(101), attrs(p.link, 12, CSText::Weight::semibold));
    EXPECT_EQ(next(102), attrs(p.textPrimary, 12, CSText::Weight::semibold));

    auto* card = named(*board, "comingsoon-board-show-101");
    // Counts every chip that was made, on screen or not, since a narrow card might not have them
    // all in view.
    EXPECT_EQ(namedStarting(*named(*card, "comingsoon-board-chips"), "comingsoon.episode.", false).size(), 10u);
    EXPECT_NE(press->control("comingsoon.showopen.101"), nullptr);
    auto* today = dynamic_cast<CSShape*>(press->control("comingsoon.episode." + out.upcoming[0].id));
    auto* later = dynamic_cast<CSShape*>(press->control("comingsoon.episode." + out.upcoming[1].id));
    // A chip reads its day first and its time last. Today's chip says "Today" and has the
    // signed-in border; the next one falls on the 6th and gives its weekday, with a faint border.
    EXPECT_EQ(labelTexts(*today).front(), "Today");
    EXPECT_EQ(labelTexts(*today).back(), "9pm");
    EXPECT_EQ(today->look().stroke, p.signedIn);
    EXPECT_EQ(labelTexts(*later).front(), ComingSoonText::weekdayShort(out.upcoming[1].day, feed.calendar));
    EXPECT_EQ(later->look().stroke, p.textSecondary);
    EXPECT_DOUBLE_EQ(later->look().strokeAlpha, 0.2);
    EXPECT_EQ(std::string(later->get_tooltip_text()), "Show 101 S1 E2, Streaming on Netflix");
    EXPECT_GE(later->get_width(), 72);

    click(*today);
    // The start of the line is enough here: what follows the episode's id is not this test's
    // concern.
    ASSERT_TRUE(MainQueue::runUntil([&] { return trace->lastLine().starts_with("episode " + out.upcoming[0].id); },
                                    test::waitCeiling))
        << trace->lastLine();
}

// ---- poster timeline

TEST_F(CSLayoutsTest, TimelineStartsOnTheFirstWeekAndAStaleChoiceFallsBack) {
    views();
    auto feed = std::make_shared<const ComingSoonFeed>(weeks({day(DayKey{2027, 1, 12}, 1, 0)}));
    // `resolve` gives a pointer into the feed it was handed, so addresses can be compared and the
    // feed has to outlive the result. No choice and an id not in the feed both give the first
    // week; a feed without weeks gives null.
    EXPECT_EQ(CSPosterTimeline::resolve(*feed, std::nullopt), &feed->weeks[0]);
    EXPECT_EQ(CSPosterTimeline::resolve(*feed, std::string("2026-12-28")), &feed->weeks[0]);
    EXPECT_EQ(CSPosterTimeline::resolve(*feed, feed->weeks[1].id()), &feed->weeks[1]);
    EXPECT_EQ(CSPosterTimeline::resolve(emptyFeed(), std::nullopt), nullptr);

    // The timeline writes the chosen week into this shared place. The test holds it too, so the
    // choice outlasts the first timeline and reaches the second.
    auto week = std::make_shared<std::optional<std::string>>();
    auto* timeline = Gtk::make_managed<CSPosterTimeline>(feed, context(), week);
    showAt(*timeline, 1200);
    auto chipFill = [&](int i) {
        return dynamic_cast<CSShape*>(press->control("comingsoon.week." + feed->weeks[i].id()))->look().fill;
    };
    EXPECT_EQ(chipFill(0), Palette::dark().accent);
    EXPECT_EQ(chipFill(1), Palette::dark().surface);
    click(*press->control("comingsoon.week." + feed->weeks[1].id()));
    ASSERT_TRUE(MainQueue::runUntil([&] { return timeline->shown() == &feed->weeks[1]; }, test::waitCeiling));
    // The chosen week changes first and its headers may follow later in the main loop, so both are
    // waited for before the chips' colours are read.
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*timeline, "comingsoon-header-2027-01-12") != nullptr; },
                                    test::waitCeiling));
    EXPECT_EQ(*week, feed->weeks[1].id());
    EXPECT_EQ(chipFill(1), Palette::dark().accent);

    // A new feed without that week: the first again, the choice kept.
    auto moved = weeks({});
    moved.weeks.erase(moved.weeks.begin() + 1);
    auto* again = Gtk::make_managed<CSPosterTimeline>(std::make_shared<const ComingSoonFeed>(moved), context(), week);
    auto sink = test::owned(again);
    again->reference();
    // Compared by id: this timeline has a feed of its own, copied from `moved`, so the addresses
    // differ.
    EXPECT_EQ(again->shown()->id(), moved.weeks[0].id());
    // Falling back to the first week does not write it down as the choice, so the second week is
    // still the chosen one.
    EXPECT_EQ(*week, feed->weeks[1].id());
}

TEST_F(CSLayoutsTest, TheProgramsLayoutRowsKeepTheTimelinesWeekUntilAnotherLayout) {
    views();
    auto feed = std::make_shared<const ComingSoonFeed>(weeks({day(DayKey{2027, 1, 12}, 1, 0)}));
    // The made function remembers between calls which week was chosen and whether another layout
    // came in between, so the whole test has to use this one.
    auto rows = CSLayoutRows::make();
    EXPECT_TRUE(rows(ComingSoonLayout::agenda, feed, context(), 0).empty()) << "the section makes the agenda";
    for (auto l : {ComingSoonLayout::monthGrid, ComingSoonLayout::showBoard})
        EXPECT_FALSE(rows(l, feed, context(), 0).empty()) << ComingSoonLayout(l).id();
    // The timeline as the page makes it, its chosen week read from the chips.
    auto timeline = [&](ComingSoonLayout layout) {
        // A timeline is a single row, and its widget comes into being with `make()`, not with the
        // call for the rows.
        auto made = rows(layout, feed, context(), 0);
        EXPECT_EQ(made.size(), 1u);
        auto* t = dynamic_cast<CSPosterTimeline*>(made.front().make());
        EXPECT_NE(t, nullptr);
        return t;
    };
    auto* first = timeline(ComingSoonLayout::posterTimeline);
    ASSERT_NE(first, nullptr);
    showAt(*first, 1200);
    click(*press->control("comingsoon.week." + feed->weeks[1].id()));
    ASSERT_TRUE(MainQueue::runUntil([&] { return first->shown() == &feed->weeks[1]; }, test::waitCeiling));
    struct Step {
        ComingSoonLayout before;
        std::size_t week;
    };
    // Made again for the same layout (a rebuilt feed) it keeps the week;
    // after another layout it starts on the first again.
    for (const Step& k : {Step{ComingSoonLayout::posterTimeline, 1}, Step{ComingSoonLayout::monthGrid, 0}}) {
        // The call itself is what matters and its rows are dropped: asking for the month grid
        // makes the function forget the week, asking for the timeline again does not.
        rows(k.before, feed, context(), 0);
        auto* again = timeline(ComingSoonLayout::posterTimeline);
        ASSERT_NE(again, nullptr);
        auto sink = test::owned(again);
        again->reference();
        // The same shared feed went into each timeline, so here the weeks can be compared by
        // address.
        EXPECT_EQ(again->shown(), &feed->weeks[k.week]) << ComingSoonLayout(k.before).id();
    }
}

TEST_F(CSLayoutsTest, TimelineLanesHeadersAndFilmStacks) {
    views();
    auto five = day(DayKey{2027, 1, 7}, 0, 5);
    // The episode lane depends on followed shows and not on episodes: both rounds have two
    // episodes on the 6th, yet without a show the lane is gone.
    for (auto withShows : {true, false}) {
        auto feed = weeks({day(DayKey{2027, 1, 6}, 2, 1), five});
        if (withShows) feed.shows = {showRow(101)};
        auto shared = std::make_shared<const ComingSoonFeed>(feed);
        auto* timeline = Gtk::make_managed<CSPosterTimeline>(shared, context(), nullptr);
        showAt(*timeline, 1200);
        EXPECT_EQ(named(*timeline, "comingsoon-episodes-lane") != nullptr, withShows);
        EXPECT_NE(named(*timeline, "comingsoon-headers"), nullptr);
        auto* films = dynamic_cast<CSLaneLabel*>(named(*timeline, "comingsoon-lane-films"));
        ASSERT_NE(films, nullptr);
        EXPECT_EQ(films->text(), "FILMS");
        EXPECT_FALSE(films->bottomLine());
        // The lane above brings the line between the two; the films label draws its own when that
        // lane is missing.
        EXPECT_EQ(films->topLine(), !withShows) << "a top line only without the episode lane";
        EXPECT_EQ(films->get_width(), 26);
        if (withShows) {
            auto* episodesLabel = dynamic_cast<CSLaneLabel*>(named(*timeline, "comingsoon-lane-episodes"));
            EXPECT_EQ(episodesLabel->text(), "EPISODES");
            EXPECT_TRUE(episodesLabel->bottomLine());
        }
        // Today's header: tinted, with its bar; another day in the window: no ground.
        const auto& p = Palette::dark();
        auto* todayCell = dynamic_cast<CSTimelineCell*>(named(*timeline, "comingsoon-header-2027-01-05"));
        ASSERT_TRUE(todayCell->look().ground && todayCell->look().bar);
        // Today gets a faint tint of the signed-in colour and a bar, and the 6th, inside the
        // window, neither. The 4th, before today, lies on the plain background at full strength.
        EXPECT_TRUE(same(*todayCell->look().ground, p.signedIn.gdk(0.08)));
        auto* other = dynamic_cast<CSTimelineCell*>(named(*timeline, "comingsoon-header-2027-01-06"));
        EXPECT_FALSE(other->look().ground || other->look().bar);
        auto* before = dynamic_cast<CSTimelineCell*>(named(*timeline, "comingsoon-header-2027-01-04"));
        ASSERT_TRUE(before->look().ground);
        EXPECT_TRUE(same(*before->look().ground, p.background.gdk(1)));
        // The films label: its top line only without the episode lane.
        int rows = 0;
        eachWidget(*timeline, [&](Gtk::Widget& w) {
            const std::string n = w.get_name();
            if (n == "comingsoon-headers" || n == "comingsoon-episodes-lane" || n == "comingsoon-films-lane") ++rows;
        });
        EXPECT_EQ(rows, withShows ? 3 : 2);
        // What follows reads tiles and tooltips of the episode lane, so the round without shows
        // ends here.
        if (!withShows) continue;
        // Tiles at least 120 high in their lane; an empty films cell keeps 104.
        auto* tiles = named(*timeline, "comingsoon-episodes-2027-01-06")->get_first_child();
        EXPECT_GE(tiles->get_height(), 120);
        // The 9th has no episodes and still keeps the lane's least height, so a quiet day does not
        // make its column lower than its neighbours.
        EXPECT_GE(named(*timeline, "comingsoon-episodes-2027-01-09")->get_first_child()->get_height(), 120);
        EXPECT_EQ(named(*timeline, "comingsoon-films-2027-01-09")->get_first_child()->get_height(), 104);
        // One film: its title; five: "5 films" and every title in the help.
        EXPECT_EQ(labelTexts(*press->control("comingsoon.films.2027-01-06")), std::vector<std::string>{"Film 1"});
        EXPECT_EQ(labelTexts(*press->control("comingsoon.films.2027-01-07")), std::vector<std::string>{"5 films"});
        EXPECT_EQ(std::string(press->control("comingsoon.films.2027-01-07")->get_tooltip_text()),
                  "Film 1, Film 2, Film 3, Film 4, Film 5");
        // Inside the button's face the posters lie in a Gtk::Fixed, which lets them overlap. Of
        // five films three get a poster; the tooltip has the titles of all.
        auto* fixed = dynamic_cast<Gtk::Fixed*>(press->control("comingsoon.films.2027-01-07")
                                                    ->get_first_child()
                                                    ->get_first_child());
        ASSERT_NE(fixed, nullptr);
        int posters = 0;
        for (auto* c = fixed->get_first_child(); c; c = c->get_next_sibling()) ++posters;
        EXPECT_EQ(posters, 3);
        // Today's header: "Today" in the signed-in colour.
        auto todayTexts = labelTexts(*named(*timeline, "comingsoon-header-2027-01-05"));
        EXPECT_EQ(todayTexts.front(), "Today");
        EXPECT_EQ(std::string(press->control("comingsoon.episode." + feed.days[0].episodes[0].id)->get_tooltip_text()),
                  "Show 101 S1 E1, Streaming on Netflix");
        m->select(ComingSoonLayout::posterTimeline);
        click(*press->control("comingsoon.day.2027-01-07"));
        ASSERT_TRUE(traced("day 2027-01-07 -> detail"));
        window->unset_child();
    }
}


// ---- what is made ahead of need

TEST_F(CSLayoutsTest, CandidateLinksBetweenTheFirstAndTheLastAreMadeOnlyWhenTheHeightAsksForThem) {
    views();
    const auto d = day(DayKey{2027, 1, 6}, 5, 2);
    const auto feed = std::make_shared<const ComingSoonFeed>(weeks({d}));
    auto* cell = CSMonthGrid::makeCell(feed->weeks[0].cells[2], feed, context());
    showAt(*cell, 150);
    // Its natural height holds three: no other "+N more" is made.
    EXPECT_EQ(cell->shown(), 3u);
    // Another allocation leaves what is on screen mapped.
    int unmapped = 0;
    auto* chip = press->control("comingsoon.episode." + d.episodes[0].id);
    ASSERT_NE(chip, nullptr);
    chip->signal_unmap().connect([&unmapped] { ++unmapped; });
    cell->link(3)->signal_unmap().connect([&unmapped] { ++unmapped; });
    // GTK skips an allocation of the same size unless one was asked for. Without this the call
    // below would do nothing and the count of unmapped widgets would prove nothing.
    cell->queue_allocate();
    cell->size_allocate(Gdk::Rectangle(0, 0, cell->get_width(), cell->get_height()), -1);
    EXPECT_EQ(unmapped, 0);
    EXPECT_TRUE(chip->get_mapped());
    // Three episodes fit, so the link for three is there, and those for two, one and none are not
    // yet made.
    EXPECT_NE(cell->link(3), nullptr);
    EXPECT_EQ(cell->link(2), nullptr);
    EXPECT_EQ(cell->link(1), nullptr);
    EXPECT_EQ(cell->link(0), nullptr);
    // Its least height is the last count's, measured by the link made
    // (without the grid's least cell height).
    cell->set_size_request(-1, -1);
    int least = 0, natural = 0, b1 = -1, b2 = -1;
    // The least height is that of the last candidate, so asking for it makes the link for none. It
    // is measured before `choose` runs, and the sum at the end shows the answer was already right.
    cell->measure(Gtk::Orientation::VERTICAL, 150, least, natural, b1, b2);
    const int header = cell->header().get_height();

    // A height for no more than the last: each is made once, in turn, and
    // sits in order among the children, before the films.
    EXPECT_EQ(cell->choose(138, 1), 0u);
    auto* two = cell->link(2);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(cell->link(1), nullptr);
    EXPECT_EQ(cell->choose(138, 1), 0u);
    EXPECT_EQ(cell->link(2), two) << "made once";
    // The links made late must stand before the films, in falling number of episodes, although the
    // films control was there first. A link simply added at the end would come after it.
    std::vector<Gtk::Widget*> order;
    for (auto* c = cell->get_first_child(); c; c = c->get_next_sibling())
        if (csNameOf(*c).starts_with("comingsoon.more.") ||
            csNameOf(*c).starts_with("comingsoon.films."))
            order.push_back(c);
    EXPECT_EQ(order, (std::vector<Gtk::Widget*>{cell->link(3), cell->link(2), cell->link(1), cell->link(0),
                                                 press->control("comingsoon.films.2027-01-06")}));
    EXPECT_EQ(labelTexts(*cell->link(1)), std::vector<std::string>{"+4 more"});
    EXPECT_EQ(least, 2 * CSMonthCell::padding + header + CSMonthCell::spacing + cell->entriesHeight(0, 138))
        << "the least height the last count asks, now that its link is made";
}

TEST_F(CSLayoutsTest, AGridHeldToItsMinimumMakesFewerEpisodesAndTheirControlsAreTheDrawnOnes) {
    views();
    m->select(ComingSoonLayout::monthGrid);
    const auto busy = day(DayKey{2027, 1, 6}, 5, 2);
    auto* grid = Gtk::make_managed<CSMonthGrid>(std::make_shared<const ComingSoonFeed>(weeks({busy})), context());
    // Hides the fixture's `frame`, which is of another type, so `resize` cannot be used in this
    // test. At 1000 the grid is narrow, and that is why the click at the end opens the detail.
    auto* frame = Gtk::make_managed<AtMinimum>(*grid, 1000);
    show(*frame, 1000, 1000);
    auto* cell = dynamic_cast<CSMonthCell*>(named(*grid, "comingsoon-cell-2027-01-06"));
    ASSERT_NE(cell, nullptr);
    ASSERT_LT(cell->shown(), 3u) << "the minimum height does not hold three episodes";
    // The cell may have made chips for more candidates than it shows; this list has just the ones
    // on screen, and their number gives the link's text: two shown of five would read "+3 more".
    const auto shown = namedStarting(*cell, "comingsoon.episode.");
    EXPECT_LT(shown.size(), 3u);
    // Every control the press table names is the one on screen, whichever
    // candidates were made on the way to it.
    for (const auto& id : shown) EXPECT_TRUE(press->control(id)->is_drawable()) << id;
    auto* more = press->control("comingsoon.more.2027-01-06");
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->is_drawable());
    EXPECT_EQ(labelTexts(*more), std::vector<std::string>{"+" + std::to_string(5 - shown.size()) + " more"});
    click(*more);
    ASSERT_TRUE(traced("day 2027-01-06 -> detail"));
}

TEST_F(CSLayoutsTest, AGridTakenDownHasEachParentLetGoOfItsChildrenAsItIsDisposed) {
    views();
    m->select(ComingSoonLayout::monthGrid);
    const auto feed = std::make_shared<const ComingSoonFeed>(
        weeks({day(DayKey{2027, 1, 6}, 5, 2), day(DayKey{2027, 1, 7}, 1, 3), day(DayKey{2027, 1, 8}, 0, 1)}));
    auto* grid = Gtk::make_managed<CSMonthGrid>(feed, context());
    show(*grid, 1200, 900);
    // Each kind of parent the grid uses: a parent finalized with children
    // left leaves them pointing at freed memory. By the time its weak
    // references hear of its disposal, it must hold none.
    struct Watched {
        std::string what;
        Gtk::Widget* parent;
        bool disposed = false, hadChildren = false;
    };
    auto* busy = named(*grid, "comingsoon-cell-2027-01-06");
    auto* filmChip = press->control("comingsoon.film." + feed->day(DayKey{2027, 1, 8})->films[0].id);
    // Complete before the weak references are set: each of these holds the address of an element,
    // so the vector must not grow or move afterwards.
    std::vector<Watched> watched{{"a cell", busy},
                                 {"the arrangement", &grid->arrangement()},
                                 {"a film chip's face", filmChip ? filmChip->get_first_child() : nullptr}};
    // It captures nothing, so it can serve as a C callback and gets its record through `data`.
    // GObject calls it near the end of disposal, after the widget's own dispose code has run; a
    // child still found here would be left behind.
    const GWeakNotify heard = [](gpointer data, GObject* object) {
        auto* w = static_cast<Watched*>(data);
        w->disposed = true;
        w->hadChildren = gtk_widget_get_first_child(GTK_WIDGET(object)) != nullptr;
    };
    for (auto& w : watched) {
        ASSERT_NE(w.parent, nullptr) << w.what;
        ASSERT_NE(w.parent->get_first_child(), nullptr) << w.what << " holds children on screen";
        g_object_weak_ref(G_OBJECT(w.parent->gobj()), heard, &w);
    }
    window->unset_child();
    // Some references may be dropped by work still waiting in the main loop, so that runs first.
    test::drainMainLoop();
    for (auto& w : watched) {
        EXPECT_TRUE(w.disposed) << w.what << " outlived the grid";
        EXPECT_FALSE(w.hadChildren) << w.what << " still held children when disposed";
        // The records end with this test. A parent still alive would later write into freed memory
        // through its weak reference, so that is taken back. For a disposed one it has gone off
        // already and must not be removed again.
        if (!w.disposed) g_object_weak_unref(G_OBJECT(w.parent->gobj()), heard, &w);
    }
}

TEST_F(CSLayoutsTest, AControlGetsItsTooltipWhetherOrNotItIsInAWindowYet) {
    views();
    auto* fresh = Gtk::make_managed<CSButton>(CSShape::Look{}, CSText::make("One", {12}), [] {});
    // The button has no parent here, and its help must be kept until it is shown. Given again in a
    // window, it replaces the first and leaves the button visible and mapped.
    CSKit::help(*fresh, "First help");
    EXPECT_EQ(std::string(fresh->get_tooltip_text()), "First help");
    EXPECT_TRUE(fresh->get_visible());
    EXPECT_TRUE(fresh->get_has_tooltip());
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->append(*fresh);
    showAt(*box, 300);
    CSKit::help(*fresh, "Second help");
    EXPECT_EQ(std::string(fresh->get_tooltip_text()), "Second help");
    EXPECT_TRUE(fresh->get_visible());
    EXPECT_TRUE(fresh->get_mapped());
}

TEST_F(CSLayoutsTest, TheBoardMakesShowCardsAndArrivingFilmsAsTheyComeIntoTheView) {
    views();
    // The board as the page's row, in a scrolled window 1200 x 800.
    auto page = [&](const ComingSoonFeed& feed) -> std::pair<Gtk::ScrolledWindow*, CSLazyColumn*> {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        auto* column = Gtk::make_managed<CSLazyColumn>();
        scroller->set_child(*column);
        column->setAdjustment(scroller->get_vadjustment());
        column->setRows(CSShowBoard::rows(std::make_shared<const ComingSoonFeed>(feed), context(), 0));
        show(*scroller, 1200, 800);
        return {scroller, column};
    };
    // Jumps to the end again on every turn of the loop, because the column's height can change as
    // rows are made and one jump might stop short. `done` decides when the end has been reached.
    auto toEnd = [&](Gtk::ScrolledWindow& scroller, const std::function<bool()>& done) {
        auto a = scroller.get_vadjustment();
        return MainQueue::runUntil(
            [&] {
                a->set_value(a->get_upper() - a->get_page_size());
                return done();
            },
            test::waitCeiling);
    };
    {
        auto feed = emptyFeed();
        for (int i = 0; i < 40; ++i) feed.shows.push_back(showRow(200 + i, 2));
        auto [scroller, column] = page(feed);
        // Counts the cards made, in view or not: at least three to fill the view and well under
        // the 40 shows.
        auto cards = namedStarting(*column, "comingsoon-board-show-", false);
        EXPECT_GE(cards.size(), 3u);
        EXPECT_LT(cards.size(), 12u) << "only the cards near the view";
        // Made cards in the shows' order, 12 apart.
        Gtk::Widget* previous = nullptr;
        for (int i = 0; i < 40; ++i) {
            auto* card = named(*column, "comingsoon-board-show-" + std::to_string(200 + i));
            // Cards are made from the top, so the first one missing ends the run of neighbours
            // that can be compared.
            if (!card) break;
            if (previous) {
                double x = 0, y = 0, px = 0, py = 0;
                card->translate_coordinates(*column, 0, 0, x, y);
                previous->translate_coordinates(*column, 0, 0, px, py);
                EXPECT_NEAR(y - (py + previous->get_height()), 12, 0.5) << i;
            }
            previous = card;
        }
        // The forty shows are numbered 200 to 239, so this is the last card. Fewer than 40 made in
        // the end means the jump went past the middle ones without building them.
        ASSERT_TRUE(toEnd(*scroller, [&] { return named(*column, "comingsoon-board-show-239") != nullptr; }));
        EXPECT_LT(namedStarting(*column, "comingsoon-board-show-", false).size(), 40u) << "the middle was passed over";
        window->unset_child();
    }
    {
        auto feed = emptyFeed();
        for (int i = 1; i <= 60; ++i) feed.films.push_back(film(i));
        auto [scroller, column] = page(feed);
        // The films are a lazy column of their own inside the page's column, with several cards to
        // a line, so its columns and made cards are counted separately.
        auto* grid = dynamic_cast<CSLazyColumn*>(named(*column, "comingsoon-board-films"));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->columns(), CSColumns::columnsFor(grid->get_width(), 380, 10));
        EXPECT_GT(grid->columns(), 1);
        const auto madeAtFirst = grid->madeCount();
        EXPECT_GE(madeAtFirst, grid->columns());
        EXPECT_LT(madeAtFirst, 30);
        // The first line's cards side by side at the columns' places, tops level.
        const double step = (grid->get_width() - 10.0 * (grid->columns() - 1)) / grid->columns() + 10;
        int k = 0;
        for (auto* c = grid->get_first_child(); c && k < grid->columns(); c = c->get_next_sibling(), ++k) {
            double x = 0, y = 0;
            c->translate_coordinates(*grid, 0, 0, x, y);
            EXPECT_NEAR(x, std::round(k * step), 0.5) << k;
            EXPECT_NEAR(y, 0, 0.5) << k;
        }
        ASSERT_TRUE(toEnd(*scroller, [&] { return named(*grid, "comingsoon.film." + film(60).id) != nullptr; }));
        // The last film is there with some of the sixty never made, so the cards in between were
        // passed over here as well.
        EXPECT_LT(grid->madeCount(), 60);
        window->unset_child();
    }
}

}  // namespace
}  // namespace orlen
