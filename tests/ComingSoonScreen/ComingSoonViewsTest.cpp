// The Coming Soon page, its section, the kit of rows and cards, the agenda
// and the frame probe, drawn by GTK on the program's display over the model's
// real stores; keys and clicks go through XTEST.
#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSAgenda.hpp"
#include "ComingSoonScreen/CSCapsules.hpp"
#include "ComingSoonScreen/CSColumns.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSLazyColumn.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreenVerify/ComingSoonVerify.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ComingSoonViewFixture.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/HttpClient.hpp"
#include "support/FakeService.hpp"
#include "support/OwnedWidget.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

// Checks the views by what they are built of, by what they do in a mapped window, and by when in
// GTK's frame cycle they do it. Tests go through views(), directly or by a helper, before they
// make a context, since that call makes the model, the press table and the services the context
// refers to. show() then puts a widget on the display. Effects often arrive on later turns of the
// main loop or in later frames, so a test changes a value or sends input, waits for the result,
// and then checks it.
ORLEN_TEST_FILE_DRAWS();

class ComingSoonViewsTest : public ComingSoonViewFixture {
protected:
    // Points at a managed widget that belongs to the window; it is not to be used once the window
    // has let go of its child.
    ComingSoonScreen* screen = nullptr;

    // One followed show and twenty days of four episodes, the model's feed.
    ComingSoonFeed twentyDays() {
        // Makes the store and the model that the lines below write to, so it stays first. The feed
        // is assigned last, over whatever the model held. Its days run from Jan 1 to Jan 20, each
        // with the same four episodes.
        views(false);
        FollowedShow one;
        one.tmdbID = 1;
        one.name = "Followed";
        one.channelID = "netflix";
        store->shows = std::vector<FollowedShow>{one};
        auto feed = emptyFeed();
        for (int d = 1; d <= 20; ++d) feed.days.push_back(day(DayKey{2027, 1, d}, 4, 0));
        m->feed = feed;
        return feed;
    }

    // The screen is built from the services, so views() must run before it; show() comes last and
    // waits for the first frames.
    void page(bool fixtures = true, int w = 1200, int h = 600) {
        views(fixtures);
        screen = Gtk::make_managed<ComingSoonScreen>(*services, channels, Palette::dark());
        show(*screen, w, h);
    }
    // Compares the start of the key, because a key can go on with a part that differs from row to
    // row, such as the date after "agenda-day-".
    bool hasRow(const std::string& prefix) const {
        for (const auto& r : screen->rows())
            if (r.key.starts_with(prefix)) return true;
        return false;
    }
    void key(const std::string& chord) {
        ASSERT_EQ(test::WmDisplay::shared().xdotool("key --clearmodifiers " + chord).status, 0);
        // Waits until the window has had the key. Without this, a check that a chord does nothing
        // could pass before the chord arrived.
        ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }
};

TEST_F(ComingSoonViewsTest, RemoteUpEasesToTheTopDownMovesAPageAndOtherWordsDoNothing) {
    page();
    auto adjustment = screen->get_vadjustment();
    ASSERT_TRUE(MainQueue::runUntil([&] { return adjustment->get_upper() > 2 * adjustment->get_page_size(); },
                                    test::waitCeiling))
        << "the fixture's month is taller than two pages";
    const double pageSize = adjustment->get_page_size();
    // A page down lands within the post itself, so the value is compared with no frame between.
    center.post(ComingSoonScreen::scrolledNotice, {}, "down");
    EXPECT_DOUBLE_EQ(adjustment->get_value(), pageSize);
    center.post(ComingSoonScreen::scrolledNotice, {}, "down");
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 2 * pageSize);
    // The word must match exactly: a capital letter or a space on either side makes it another
    // word. Two frames are let through each time, so that an ease begun by mistake would already
    // have moved the value.
    for (const char* word : {"Up", " up", "up ", "", "42", "left", "select"}) {
        center.post(ComingSoonScreen::scrolledNotice, {{"object", 42}}, word);
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 2));
        EXPECT_DOUBLE_EQ(adjustment->get_value(), 2 * pageSize) << "'" << word << "'";
    }
    center.post(ComingSoonScreen::scrolledNotice, {}, "up");
    // Read straight after the post: the ease moves over later frames, so the page is still below
    // the top here and reaches exactly 0 during the wait.
    EXPECT_GT(adjustment->get_value(), 0) << "eased, not jumped";
    EXPECT_TRUE(MainQueue::runUntil([&] { return adjustment->get_value() == 0; }, test::waitCeiling));
    center.post(ComingSoonScreen::scrolledNotice, {}, "up");
    EXPECT_EQ(adjustment->get_value(), 0);

    // Unmapped, the page hears nothing.
    screen->set_visible(false);
    ASSERT_TRUE(test::drainMainLoop());
    center.post(ComingSoonScreen::scrolledNotice, {}, "down");
    EXPECT_EQ(adjustment->get_value(), 0);
}

TEST_F(ComingSoonViewsTest, ThePageBuildsTheRowsInViewAndMoreAsItScrolls) {
    twentyDays();
    ASSERT_TRUE(test::drainMainLoop());
    screen = Gtk::make_managed<ComingSoonScreen>(*services, channels, Palette::dark());
    show(*screen, 1200, 600);
    const auto rows = screen->rows().size();
    ASSERT_EQ(rows, 2u + 20u) << "title, header and a row a day";
    const int first = screen->rowsBuilt();
    // Of the 22 rows, the title, the header and at least one day have to be there, but fewer than
    // 11, as the window shows only the first few days.
    EXPECT_GE(first, 3);
    EXPECT_LT(first, int(rows) / 2) << "what is out of view waits";
    auto adjustment = screen->get_vadjustment();
    // The furthest position is the whole height less one page, which puts the last day in view.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(MainQueue::runUntil([&] { return screen->rowsBuilt() > first; }, test::waitCeiling));
    // The control of Jan 20 is found in the press table once its row has been made, so this also
    // shows that the right row was made, not just one more.
    EXPECT_TRUE(MainQueue::runUntil([&] { return press->control("comingsoon.day.2027-01-20") != nullptr; },
                                    test::waitCeiling));
}

// The first layout makes only the rows in view; those just below follow once
// that frame is out, with no scroll, and the far ones still wait.
TEST_F(ComingSoonViewsTest, RowsNearTheViewFollowTheFirstFrame) {
    const auto feed = twentyDays();
    ASSERT_TRUE(test::drainMainLoop());
    // The column is laid out by hand and never put in a window, so the test decides when a layout
    // happens and can count what it made.
    auto* lazy = Gtk::make_managed<CSLazyColumn>();
    std::vector<CSRow> rows = CSAgenda::rows(std::make_shared<const ComingSoonFeed>(feed), context(), 0);
    lazy->setRows(std::move(rows));
    auto sink = test::owned(lazy);
    lazy->reference();
    // A view 100 high at the top of the column: within the first day.
    lazy->setAdjustment(Gtk::Adjustment::create(0, 0, 100000, 90, 100, 100));
    // One layout pass: the natural height for a width of 1200 is measured first, as GTK wants
    // before a widget is given its place, and then given in full.
    const auto layOut = [&] {
        int min = 0, nat = 0, mb = -1, nb = -1;
        lazy->measure(Gtk::Orientation::VERTICAL, 1200, min, nat, mb, nb);
        lazy->size_allocate(Gtk::Allocation(0, 0, 1200, nat), -1);
    };
    layOut();
    const int first = lazy->madeCount();
    EXPECT_EQ(first, 1) << "nothing below the view in the first layout";
    ASSERT_TRUE(MainQueue::runUntil([&] {
        // No window is there to lay the column out again, so the wait does it on each try.
        layOut();
        return lazy->madeCount() > first;
    }, test::waitCeiling)) << "the rows just below the view are made without a scroll";
    ASSERT_TRUE(test::drainMainLoop());
    // By now the queued idle work has run, so a count still under 20 means that the column stopped
    // by itself rather than being caught halfway.
    layOut();
    EXPECT_LT(lazy->madeCount(), 20) << "the far rows wait";
}

// While the view moves by less than the column reaches ahead at a time, the
// rows it comes to are made between frames (on the idle turns after each),
// never inside a frame's layout, and each before any of it shows.
TEST_F(ComingSoonViewsTest, RowsComingIntoViewAreMadeBetweenFramesBeforeTheyShow) {
    views(false);
    // The rows come to a height of 6000 and the view shows four of them at a time.
    constexpr int rowHeight = 100, count = 60, viewHeight = 400;
    // One record for each row, filled in by the row's maker at the moment it runs.
    struct Made {
        bool inFrame = false;  // made between a frame's start and its end
        double shownFrom = 0;  // where the view started then
    };
    std::vector<Made> made(count);
    bool inFrame = false;
    Gtk::ScrolledWindow* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    std::vector<CSRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(CSRow{"row." + std::to_string(i),
                             [&made, &inFrame, scroller, i] {
                                 // Notes the view's position at the time of making, to be compared
                                 // afterwards with the row's own top at i * 100.
                                 made[i] = Made{inFrame, scroller->get_vadjustment()->get_value()};
                                 auto* row = Gtk::make_managed<Gtk::Box>();
                                 row->set_size_request(-1, rowHeight);
                                 return row;
                             },
                             0, [](double) { return double(rowHeight); }});
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    auto* column = Gtk::make_managed<CSLazyColumn>();
    scroller->set_child(*column);
    column->setAdjustment(scroller->get_vadjustment());
    column->setRows(std::move(rows));
    show(*scroller, 600, viewHeight);
    auto* frames = GTK_WIDGET(window->gobj());
    GdkFrameClock* clock = gtk_widget_get_frame_clock(frames);
    // From a frame's first phase to its last (every frame has both).
    const gulong begins = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer flag) {
                                               *static_cast<bool*>(flag) = true;
                                           }),
                                           &inFrame);
    const gulong paints = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer flag) {
                                               *static_cast<bool*>(flag) = false;
                                           }),
                                           &inFrame);
    // Lets the first layout and the rows made right after it finish, so that the count below is a
    // settled starting point.
    ASSERT_TRUE(test::waitFrames(frames, 3));
    // Rows counted here came with the opening of the window, where making them inside a frame is
    // allowed; the checks at the end start after them.
    const int first = column->madeCount();
    auto adjustment = scroller->get_vadjustment();
    // A step of 90 is less than one row, so at most one new row comes into view at a time. The
    // last value is 5580, where the view ends at 5980 and so reaches the last row, which starts at
    // 5900.
    for (double value = 90; value + viewHeight <= count * rowHeight; value += 90) {
        adjustment->set_value(value);
        ASSERT_TRUE(test::waitFrames(frames, 2)) << value;
    }
    // Both handlers hold the address of a local flag, while the window and its clock last until
    // TearDown, so they have to be disconnected before the test returns.
    g_signal_handler_disconnect(clock, begins);
    g_signal_handler_disconnect(clock, paints);
    ASSERT_EQ(column->madeCount(), count) << "every row was reached";
    for (int i = first; i < count; ++i) {
        EXPECT_FALSE(made[i].inFrame) << "row " << i << " made inside a frame";
        // The row's top must still have been below the view's lower edge. Row 10 starts at 1000,
        // so it has to be made while the view starts before 600.
        EXPECT_GT(i * rowHeight, made[i].shownFrom + viewHeight) << "row " << i << " made before it shows";
    }
}

// A row made between frames is shown and drawn for the first time on an idle
// turn of its own, outside every frame, before it comes into view, so that
// the frame that shows it draws what the toolkit kept: when the column gives
// making rows no share of a turn, never on the turn that made it (a frame
// comes between); when it gives a whole one, on the same turn. Rows in view
// at a jump are still made, shown and placed inside that frame's layout, and
// the one below follows between frames.
TEST_F(ComingSoonViewsTest, ARowMadeBetweenFramesIsShownAndFirstDrawnOnATurnOfItsOwnBeforeItShows) {
    views(false);
    constexpr int rowHeight = 100, count = 40, viewHeight = 400;
    struct Frames {
        bool inFrame = false;  // between a frame's first phase and its last
        int drawn = 0;
    };
    // A row that notes the turn it was made on and its first drawing.
    class Row : public Gtk::Widget {
    public:
        struct Notes {
            // Both stay at -1 until they happen. They count finished frames, so equal numbers mean
            // that no frame ended between the making and the first drawing.
            int madeOn = -1, drawnOn = -1;  // frames drawn so far
            bool drawnInFrame = false;
            double viewAtDrawing = 0;
        };
        // Naming the type gives the class a GType of its own, which gtkmm needs for a widget
        // derived straight from Gtk::Widget.
        Row(Notes& notes, const Frames& frames, Glib::RefPtr<Gtk::Adjustment> view)
            : Glib::ObjectBase("OrlenTestNotedRow"), notes_(notes), frames_(frames), view_(view) {
            set_size_request(-1, rowHeight);
            // The column's maker constructs the row, so this is the turn on which the row was
            // made.
            notes_.madeOn = frames_.drawn;
        }

    protected:
        void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
            // Keeps the first drawing only; later ones, as when the view moves, must not write
            // over it.
            if (notes_.drawnOn < 0) {
                notes_.drawnOn = frames_.drawn;
                notes_.drawnInFrame = frames_.inFrame;
                notes_.viewAtDrawing = view_->get_value();
            }
            // Fills the row, so that drawing it leaves something for the toolkit to keep.
            const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
            const GdkRGBA grey{0.5f, 0.5f, 0.5f, 1};
            gtk_snapshot_append_color(snapshot->gobj(), &grey, &all);
        }

    private:
        Notes& notes_;
        const Frames& frames_;
        Glib::RefPtr<Gtk::Adjustment> view_;
    };
    struct Case {
        const char* name;
        std::chrono::microseconds share;
        bool apart;  // shown after a frame that came after its making
    };
    // With no share, the making uses up its turn and the showing waits for another. One million
    // microseconds is a whole second, far more than a small row needs, so both fit on one turn.
    for (const Case& c : {Case{"no share", std::chrono::microseconds(0), true},
                          Case{"a whole turn", std::chrono::microseconds(1000000), false}}) {
        SCOPED_TRACE(c.name);
        // Sized in full at the start, because each row keeps a reference to its element and the
        // vector must not move them by growing.
        std::vector<Row::Notes> notes(count);
        Frames counted;
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        auto view = scroller->get_vadjustment();
        std::vector<CSRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(CSRow{"row." + std::to_string(i),
                                 [&notes, &counted, view, i]() -> Gtk::Widget* {
                                     return Gtk::make_managed<Row>(notes[i], counted, view);
                                 },
                                 0, [](double) { return double(rowHeight); }});
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        auto* column = Gtk::make_managed<CSLazyColumn>(c.share);
        scroller->set_child(*column);
        column->setAdjustment(view);
        column->setRows(std::move(rows));
        show(*scroller, 600, viewHeight);
        auto* frames = GTK_WIDGET(window->gobj());
        GdkFrameClock* clock = gtk_widget_get_frame_clock(frames);
        const gulong begins = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer f) {
                                                   static_cast<Frames*>(f)->inFrame = true;
                                               }),
                                               &counted);
        // The frame is counted at its end, so whatever happens during a frame still carries the
        // number of frames finished before it.
        const gulong paints = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer f) {
                                                   auto* frames = static_cast<Frames*>(f);
                                                   frames->inFrame = false;
                                                   ++frames->drawn;
                                               }),
                                               &counted);
        ASSERT_TRUE(test::waitFrames(frames, 3));
        const int first = column->madeCount();
        // Stops within the first 20 rows: the last value is 1530, where the view ends at 1930. The
        // rows far below stay unmade for the jump. Each step gets three frames, since making and
        // showing a row may have a frame between them.
        for (double value = 90; value + viewHeight <= 20 * rowHeight; value += 90) {
            view->set_value(value);
            ASSERT_TRUE(test::waitFrames(frames, 3)) << value;
        }
        // Taken before the jump, while rows have been made in order from the top, so the count is
        // also the index of the first row not made. After the jump there is a gap and that no
        // longer holds.
        const int ahead = column->madeCount();
        // A jump far past the rows made: those in view are made, shown and
        // placed in its frame.
        view->set_value((count - 6) * rowHeight);
        ASSERT_TRUE(test::waitFrames(frames, 1));
        // The view now covers 3400 to 3800, which is rows 34 to 37. After a single frame they must
        // already be made, mapped and placed.
        for (int i = count - 6; i < count - 2; ++i) {
            ASSERT_NE(column->made(i), nullptr) << "row " << i << " in view after the jump";
            EXPECT_TRUE(column->made(i)->get_mapped()) << "row " << i << " shown after the jump";
            EXPECT_EQ(column->made(i)->get_allocated_height(), rowHeight) << "row " << i << " placed";
        }
        // And the one below follows between frames.
        EXPECT_TRUE(MainQueue::runUntil([&] { return column->made(count - 1) && column->made(count - 1)->get_mapped(); },
                                        test::waitCeiling));
        // Disconnected before the frame counter goes out of scope at the end of this case.
        g_signal_handler_disconnect(clock, begins);
        g_signal_handler_disconnect(clock, paints);
        // Makes sure that the loop below has rows to look at; with none made during the scroll it
        // would pass without checking anything.
        ASSERT_GT(ahead, first + 10) << "rows were made while the view moved";
        for (int i = first; i < ahead; ++i) {
            const Row::Notes& n = notes[i];
            ASSERT_GE(n.drawnOn, 0) << "row " << i << " was drawn";
            EXPECT_FALSE(n.drawnInFrame) << "row " << i << " first drawn inside a frame";
            // The same rule as for making a row, here for its first drawing: its top has to be
            // below the view's lower edge at that moment.
            EXPECT_GT(i * rowHeight, n.viewAtDrawing + viewHeight) << "row " << i << " drawn before it shows";
            if (c.apart)
                EXPECT_GT(n.drawnOn, n.madeOn) << "row " << i << " shown on the turn that made it";
            else
                EXPECT_EQ(n.drawnOn, n.madeOn) << "row " << i << " shown only after a frame";
        }
        // The rows refer to the notes and the frame counter of this case, so the window and its
        // rows are taken down before those end.
        window->unset_child();
        window.reset();
    }
}

// A column that makes its rows as they come into view, inside a box that is
// a row of the page's own such column, both following one scrolled window
// (the show board's columns on the page). Each scroll into rows not made yet
// reaches both in one frame, with every size settled before it: the rows come,
// at their places, and the box between the columns is placed again before
// that frame draws it (the toolkit's warning of a container drawn unplaced
// fails the test).
TEST_F(ComingSoonViewsTest, AColumnInAPageRowMakesItsRowsOnAScrollWithNoContainerLeftUnplaced) {
    views(false);
    // The inner column is 10000 high, and the view of 400 shows eight of its rows.
    constexpr int rowHeight = 50, count = 200;
    std::vector<CSRow> innerRows;
    for (int i = 0; i < count; ++i)
        innerRows.push_back(CSRow{"row." + std::to_string(i),
                                  [] {
                                      auto* row = Gtk::make_managed<Gtk::Box>();
                                      row->set_size_request(-1, rowHeight);
                                      return row;
                                  },
                                  0, [](double) { return double(rowHeight); }});
    // Set by the holder's maker, so it stays null until the page has built that row.
    CSLazyColumn* inner = nullptr;
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    auto* page = Gtk::make_managed<CSLazyColumn>();
    scroller->set_child(*page);
    page->setAdjustment(scroller->get_vadjustment());
    page->setRows({CSRow{"holder",
                         [&inner, innerRows] {
                             auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
                             holder->set_name("lazy-holder");
                             // Only the page's column is given the adjustment above; this one has
                             // to follow the same scrolling from inside the page's row.
                             inner = Gtk::make_managed<CSLazyColumn>();
                             inner->setRows(innerRows);
                             holder->append(*inner);
                             return holder;
                         },
                         0, [](double) { return double(rowHeight * count); }}});
    show(*scroller, 600, 400);
    ASSERT_NE(inner, nullptr);
    auto* frames = GTK_WIDGET(window->gobj());
    auto adjustment = scroller->get_vadjustment();
    // Each jump goes 40 rows, or 2000, further, which is five views and so well past what was made
    // ahead.
    for (const int first : {40, 80, 120, 160}) {
        // Every earlier move made, measured and placed; nothing queued.
        ASSERT_TRUE(test::waitFrames(frames, 3));
        // A row that was already there would not put the making of rows during a scroll to the
        // test.
        ASSERT_EQ(inner->made(std::size_t(first)), nullptr) << first;
        adjustment->set_value(first * rowHeight);
        ASSERT_TRUE(test::waitFrames(frames, 2)) << first;
        for (int i = first; i < first + 400 / rowHeight; ++i) {
            Gtk::Widget* row = inner->made(std::size_t(i));
            ASSERT_NE(row, nullptr) << i;
            double x = 0, y = 0;
            // Taken in the page's coordinates, through the inner column and the holder, so a wrong
            // place in either would show. Row 40 has to start at 2000.
            ASSERT_TRUE(row->translate_coordinates(*page, 0, 0, x, y)) << i;
            EXPECT_EQ(y, i * rowHeight) << i;
            EXPECT_EQ(row->get_height(), rowHeight) << i;
        }
    }
    EXPECT_LT(inner->madeCount(), count) << "the rows passed over are not made";
}

TEST_F(ComingSoonViewsTest, ChannelsLeavesForTheTilesWithNoChannelAndNoFlags) {
    page();
    // The history flag is set as well, to show that leaving clears it and not just the flag of
    // this page.
    channels.showingHistory.set(true);
    channels.showingComingSoon.set(true);
    // The button is in a row that the page makes when it is laid out, so the test waits for it
    // before pointing at it.
    ASSERT_TRUE(MainQueue::runUntil([&] { return screen->channelsButton() != nullptr; }, test::waitCeiling));
    EXPECT_EQ(screen->channelsButton()->get_tooltip_text(), "Back to the channel tiles");
    test::pointTo(*window, *screen->channelsButton(), "click 1");
    ASSERT_TRUE(MainQueue::runUntil([&] { return !channels.showingComingSoon.get(); }, test::waitCeiling));
    EXPECT_FALSE(channels.active->has_value());
    EXPECT_FALSE(channels.showingHistory.get());
}

TEST_F(ComingSoonViewsTest, SectionShowsNothingWithOnlyQueuedFilms) {
    views(false);
    StreamingAvailabilityArrival old;
    old.showID = "sa1";
    old.title = "Queued long ago";
    old.tmdbMovieID = 77;
    old.serviceID = "netflix";
    old.serviceName = "Netflix";
    store->addFilm(old);
    ASSERT_TRUE(test::drainMainLoop());
    // Proves that the film did reach the queue; otherwise the section could be empty just because
    // nothing was added.
    ASSERT_FALSE(store->queue->films.empty());
    ComingSoonSection section(context(), false, {});
    EXPECT_FALSE(section.shows());
    EXPECT_TRUE(section.rows(0).empty());

    // A followed show with nothing dated still gets header and layout.
    TMDBSeries five;
    five.tmdbID = 5;
    five.name = "Five";
    five.status = "Returning Series";
    ASSERT_TRUE(store->follow(five, "netflix", "search"));
    // The follow is accepted at once, but the show is waited for in the store. The section made
    // earlier is asked again afterwards, so its answer has to come from the present data and not
    // from when it was built.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !store->shows->empty(); }, test::waitCeiling));
    EXPECT_TRUE(section.shows());
    auto rows = section.rows(0);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_TRUE(rows[0].key.starts_with("section-header-agenda"));
    EXPECT_EQ(rows[1].key, "agenda-empty");
}

TEST_F(ComingSoonViewsTest, FooterHasNoPlaceWithoutNotesAndSetsCreditsApartButTheLicence) {
    views(false);
    auto feed = emptyFeed();
    // With neither notes nor credits there is no widget at all, so no empty space is left for one.
    EXPECT_EQ(ComingSoonSection::footer(feed, context()), nullptr);

    feed.credits = {{"A", "a", "https://a.example"}, {"licensed", "L", "https://l.example"},
                    {"B", "b", "https://b.example"}};
    auto* footer = ComingSoonSection::footer(feed, context());
    ASSERT_NE(footer, nullptr);
    auto sink = test::owned(footer);
    footer->reference();
    // A dot parts B from what comes before it, but none stands before the licence.
    EXPECT_EQ(labelTexts(*footer), (std::vector<std::string>{"A", "a", "licensed", "L", "\u00B7", "B", "b"}));
    // Leaves the first credit alone. A note comes before the credits and has no dot after it.
    feed.credits.resize(1);
    feed.notes = {"One note"};
    auto* single = ComingSoonSection::footer(feed, context());
    auto sink2 = test::owned(single);
    single->reference();
    EXPECT_EQ(labelTexts(*single), (std::vector<std::string>{"One note", "A", "a"}));
}

TEST_F(ComingSoonViewsTest, LayoutKeysActAsTheCapsulesAndNothingElseHasKeys) {
    page();
    const auto traced = [&] { return trace->lastLine(); };
    // Starts from another layout, so that the change to the agenda can only come from the key.
    m->select(ComingSoonLayout::showBoard);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 2));
    key("ctrl+alt+3");
    ASSERT_TRUE(MainQueue::runUntil([&] { return m->layout.get() == ComingSoonLayout::agenda; }, test::waitCeiling));
    const std::string byKey = traced();

    m->select(ComingSoonLayout::showBoard);
    // The page is made anew for the other layout, so the capsule has to be there again, and then
    // placed for a few frames, before the pointer goes to it.
    ASSERT_TRUE(MainQueue::runUntil([&] { return press->control("comingsoon.layout.agenda") != nullptr; },
                                    test::waitCeiling));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    test::pointTo(*window, *press->control("comingsoon.layout.agenda"), "click 1");
    ASSERT_TRUE(MainQueue::runUntil([&] { return m->layout.get() == ComingSoonLayout::agenda; }, test::waitCeiling));
    EXPECT_EQ(traced(), byKey) << "the key and the click leave the same trace";
    EXPECT_EQ(byKey, "layout agenda");

    // There are five layouts, so 6 and 0 belong to none. A digit with no modifier, or with just
    // one of the two, does nothing either, and the filter is checked too because its capsules have
    // no keys.
    for (const char* chord : {"ctrl+alt+6", "ctrl+alt+0", "1", "2", "3", "alt+2", "ctrl+2"}) {
        key(chord);
        EXPECT_EQ(m->layout.get(), ComingSoonLayout::agenda) << chord;
        EXPECT_EQ(m->filter.get(), ComingSoonFilter::everything) << chord;
    }
    // The digits follow the order of the capsules: 1 is the month grid and 3 the agenda. This also
    // shows that the keys still work after the chords that did nothing.
    key("ctrl+alt+1");
    EXPECT_TRUE(MainQueue::runUntil([&] { return m->layout.get() == ComingSoonLayout::monthGrid; }, test::waitCeiling));
}

TEST(CSPressSwitch, OnlyExactlyOneTurnsTheProbesOn) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    for (const Case& k : {Case{std::nullopt, false}, Case{std::string("1"), true}, Case{std::string("true"), false},
                          Case{std::string("yes"), false}, Case{std::string(" 1"), false}, Case{std::string(""), false}}) {
        EnvMap env;
        // Without a value the variable is left out of the environment altogether, which is a
        // different case from one set to some other text.
        if (k.value) env[ComingSoonVerify::pressVariable] = *k.value;
        EXPECT_EQ(ComingSoonVerify::read(env).press, k.on) << k.value.value_or("(none)");
    }
}

TEST_F(ComingSoonViewsTest, OtherLayoutsAndTheDetailSheetComeFromTheirViews) {
    views(true);
    std::vector<std::string> asked, details;
    ComingSoonSection::Views given;
    // Stands in for the layouts' rows: it notes which layout was asked for and answers with a
    // single row that is easy to find by its key.
    given.layout = [&](ComingSoonLayout layout, std::shared_ptr<const ComingSoonFeed>, const CSContext& c,
                       double gap) {
        asked.emplace_back(layout.id());
        // The maker runs later, when the context passed in may be gone, so it takes its own copy
        // of the palette instead of a reference to the context.
        return std::vector<CSRow>{CSRow{"board", [p = c.palette]() -> Gtk::Widget* {
                                            return CSText::make("board", {12, CSText::Weight::regular, p.textPrimary});
                                        },
                                        gap}};
    };
    given.detail = [&](const ComingSoonModel::Detail& d, const CSContext&, Gtk::Widget&) { details.push_back(d.id()); };
    screen = Gtk::make_managed<ComingSoonScreen>(*services, channels, Palette::dark(), given);
    show(*screen);
    m->select(ComingSoonLayout::showBoard);
    ASSERT_TRUE(MainQueue::runUntil([&] { return hasRow("board"); }, test::waitCeiling));
    EXPECT_EQ(asked.back(), "showBoard");
    m->openShow(42);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !details.empty(); }, test::waitCeiling));
    EXPECT_EQ(details, std::vector<std::string>{"show:42"});
    m->select(ComingSoonLayout::agenda);
    // The layout given above can only answer with "board", so the agenda's days must come from the
    // page's own code.
    ASSERT_TRUE(MainQueue::runUntil([&] { return hasRow("agenda-day-"); }, test::waitCeiling));
    EXPECT_FALSE(hasRow("board"));
}

TEST(CSNumberKey, OnlyTheFirstNineCapsulesWithModifiersHaveKeys) {
    const auto mods = std::optional<Gdk::ModifierType>(Gdk::ModifierType::CONTROL_MASK);
    // The index counts from 0 and the key from 1, so index 8 is the last with a single digit.
    // Without modifiers there is no key, whatever the index.
    EXPECT_EQ(CSNumberKey::key(0, mods), "1");
    EXPECT_EQ(CSNumberKey::key(8, mods), "9");
    EXPECT_EQ(CSNumberKey::key(9, mods), std::nullopt);
    EXPECT_EQ(CSNumberKey::key(0, std::nullopt), std::nullopt);
}

TEST_F(ComingSoonViewsTest, CapsulesMarkTheChoiceAndPickWhatIsClicked) {
    views(false);
    std::vector<std::string> picked;
    auto* row = Gtk::make_managed<CSCapsules>(std::vector<CSCapsule>{{"a", "A", std::nullopt}, {"b", "B", "calendar"}},
                                              "b", "comingsoon.filter", context(), std::nullopt,
                                              [&](const std::string& id) { picked.push_back(id); });
    show(*row);
    ASSERT_EQ(row->capsules().size(), 2u);
    EXPECT_EQ(csNameOf(*row->capsules()[0]), "comingsoon.filter.a");
    // The fill marks the choice: the first capsule has none, while the chosen second one is filled
    // with the accent.
    EXPECT_FALSE(row->capsules()[0]->look().fill.has_value());
    ASSERT_TRUE(row->capsules()[1]->look().fill.has_value());
    EXPECT_EQ(*row->capsules()[1]->look().fill, Palette::dark().accent);
    test::pointTo(*window, *row->capsules()[0], "click 1");
    EXPECT_TRUE(MainQueue::runUntil([&] { return !picked.empty(); }, test::waitCeiling));
    EXPECT_EQ(picked, std::vector<std::string>{"a"});
}

TEST_F(ComingSoonViewsTest, KitPiecesFollowTheirRules) {
    views(false);
    Channel brand;
    brand.id = "brand";
    brand.name = "Brand";
    brand.brandHex = 0x3366CC;
    extraChannels["brand"] = brand;
    const auto c = context();

    // Three tenths of the shorter side: 104 gives 31.2, where 156 would have given 46.8.
    EXPECT_DOUBLE_EQ(CSPoster::glyphSize(104, 156), 104 * 0.3);
    CSPoster none(std::nullopt, 104, 156, Palette::dark(), nullptr);
    EXPECT_DOUBLE_EQ(none.glyphSize(), 31.2);
    EXPECT_FALSE(none.showsPicture());

    const RGB mark = CSChannelDot::colorFor(std::string("brand"), c);
    // The colour 0x3366CC splits into 0x33, 0x66 and 0xCC, which are 51, 102 and 204 of 255.
    EXPECT_DOUBLE_EQ(mark.r, 51 / 255.0);
    EXPECT_DOUBLE_EQ(mark.g, 102 / 255.0);
    EXPECT_DOUBLE_EQ(mark.b, 204 / 255.0);
    // An id that no channel has and no id at all both fall back to the secondary text colour.
    EXPECT_EQ(CSChannelDot::colorFor(std::string("nowhere"), c), Palette::dark().textSecondary);
    EXPECT_EQ(CSChannelDot::colorFor(std::nullopt, c), Palette::dark().textSecondary);

    struct Stack {
        std::size_t films;
        std::size_t posters;
        double width;
        const char* count;
    };
    // At most three posters are drawn however many films there are, while the text gives the full
    // number. The posters overlap, so two more add 22 to the first one's 20 and make 42. With no
    // films the width of one poster is kept.
    for (const Stack& s : {Stack{0, 0, 20, "0 films"}, Stack{1, 1, 20, "1 film"}, Stack{5, 3, 42, "5 films"}}) {
        std::vector<ComingSoonFeed::FilmItem> films;
        for (std::size_t i = 0; i < s.films; ++i) films.push_back(film(int(i)));
        auto* stack = CSKit::filmStack(films, c, 20, false);
        auto sink = test::owned(stack);
        stack->reference();
        EXPECT_DOUBLE_EQ(CSKit::stackWidth(s.films, 20), s.width);
        int posters = 0;
        eachWidget(*stack, [&](Gtk::Widget& w) { posters += dynamic_cast<CSPoster*>(&w) != nullptr; });
        EXPECT_EQ(posters, int(s.posters)) << s.films;
        int w = 0, h = 0;
        named(*stack, "comingsoon-filmstack")->get_size_request(w, h);
        EXPECT_EQ(w, int(s.width));
        EXPECT_EQ(labelTexts(*stack).back(), s.count);
    }

    auto e = episode(7, 3);
    e.seen = true;
    EXPECT_EQ(CSKit::episodeLabel(e), "S1 E3  \u00B7  Seen");
    e.isPremiere = true;
    e.seen = false;
    EXPECT_EQ(CSKit::episodeLabel(e), "Season premiere, S1 E3");
    // An episode with no title gets a fixed text in its place, so the row keeps the same parts.
    e.title.reset();
    auto* row = CSKit::episodeRow(e, c, 44);
    auto sink = test::owned(row);
    row->reference();
    auto words = labelTexts(*row);
    EXPECT_NE(std::find(words.begin(), words.end(), CSKit::noTitle), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "Open on Netflix"), words.end());

    auto f = film(1);
    // One offer has a channel and the other has none; both must be listed with their own words.
    f.offers = {{"a", "A", std::string("brand"), "Included with A", std::nullopt},
                {"b", "B", std::nullopt, "Rent on B", std::nullopt}};
    f.inQueue = true;
    auto* filmRow = CSKit::filmRow(f, c, 44);
    auto sink2 = test::owned(filmRow);
    filmRow->reference();
    words = labelTexts(*filmRow);
    for (const char* text : {"2025", "Included with A", "Rent on B", "In your queue", "Details"})
        EXPECT_NE(std::find(words.begin(), words.end(), text), words.end()) << text;
    // Without a film id there is nothing to queue by, so neither the label nor the button appears,
    // even though inQueue is still true.
    f.tmdbMovieID.reset();
    auto* noQueue = CSKit::filmRow(f, c, 44);
    auto sink3 = test::owned(noQueue);
    noQueue->reference();
    words = labelTexts(*noQueue);
    EXPECT_EQ(std::find(words.begin(), words.end(), "In your queue"), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), "Add to queue"), words.end());
}

TEST_F(ComingSoonViewsTest, ActionsStandInARowWhenTheyFitElseInAColumn) {
    views(false);
    auto* fit = Gtk::make_managed<CSFit>(6);
    for (const char* t : {"Open on Netflix", "Episodes", "Details"})
        fit->append(*CSKit::action(t, std::nullopt, std::string("comingsoon.open.") + t, context(), [] {}));
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    holder->append(*fit);
    show(*holder, 600, 300);
    EXPECT_TRUE(fit->inRow());
    // Kept from the wide form, as the measure for the narrow one below.
    int rowHeight = fit->get_height();
    fit->set_size_request(-1, -1);
    holder->set_size_request(60, -1);
    window->set_default_size(60, 300);
    window->set_resizable(false);
    holder->set_halign(Gtk::Align::START);
    fit->set_halign(Gtk::Align::START);
    EXPECT_FALSE(fit->fits(60));
    // Given its width by hand, so the change to a column happens here and does not depend on how
    // small the window can get.
    fit->size_allocate(Gtk::Allocation(0, 0, 60, 200), -1);
    EXPECT_FALSE(fit->inRow());
    int m = 0, n = 0, mb = 0, nb = 0;
    fit->measure(Gtk::Orientation::VERTICAL, 60, m, n, mb, nb);
    EXPECT_GT(n, 2 * rowHeight) << "three actions one under another";
}

TEST_F(ComingSoonViewsTest, NamesAreSetAndProbesAddedOnlyWithTheSwitch) {
    for (bool on : {false, true}) {
        // On the second pass the model and the store are kept, but the press table is new, so
        // nothing recorded on the first pass is seen.
        views(false, on);
        auto* b = CSKit::action("Details", std::nullopt, "comingsoon.filmdetail.x", context(), [] {});
        show(*b);
        EXPECT_EQ(csNameOf(*b), "comingsoon.filmdetail.x");
        // The control is found with the switch on or off; the switch decides only whether its
        // frame is recorded.
        EXPECT_EQ(press->control("comingsoon.filmdetail.x"), b);
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 2));
        EXPECT_EQ(press->frame("comingsoon.filmdetail.x").has_value(), on) << on;
        // The control goes before the next pass replaces the press table and the services it was
        // built with.
        window->unset_child();
        window.reset();
        ASSERT_TRUE(test::drainMainLoop());
        EXPECT_EQ(press->frames(), 0u) << "a probe forgets its frame when the control goes";
    }
}

TEST_F(ComingSoonViewsTest, AnOlderProbeLeavesANewerEntryAndAMovedControlIsRecordedAgain) {
    views(false, true);
    press->record("comingsoon.day.x", {1, 2, 3, 4}, "old");
    press->record("comingsoon.day.x", {5, 6, 7, 8}, "new");
    // An entry can be removed only by the one that recorded it last. When a control is rebuilt,
    // the old one may go after the new one has recorded itself, and the new entry has to outlive
    // that.
    press->forget("comingsoon.day.x", "old");
    ASSERT_TRUE(press->frame("comingsoon.day.x"));
    EXPECT_EQ(press->frame("comingsoon.day.x")->rect, (CSPress::Rect{5, 6, 7, 8}));
    press->forget("comingsoon.day.x", "new");
    EXPECT_FALSE(press->frame("comingsoon.day.x"));

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* b = CSKit::action("Episodes", std::nullopt, "comingsoon.episodes.1", context(), [] {});
    // Keeps the button at its own width, so that it starts at 0 and the margins below move it
    // without making it wider or narrower.
    b->set_halign(Gtk::Align::START);
    box->append(*b);
    show(*box);
    ASSERT_TRUE(MainQueue::runUntil([&] { return press->frame("comingsoon.episodes.1").has_value(); },
                                    test::waitCeiling));
    const auto first = press->frame("comingsoon.episodes.1")->rect;
    EXPECT_EQ(first.x, 0);
    // Changes the place but not the size, so the probe has to notice a move alone.
    b->set_margin_start(40);
    b->set_margin_top(30);
    ASSERT_TRUE(MainQueue::runUntil([&] { return press->frame("comingsoon.episodes.1")->rect.x == 40; },
                                    test::waitCeiling));
    EXPECT_EQ(press->frame("comingsoon.episodes.1")->rect.y, 30);
    EXPECT_EQ(press->frame("comingsoon.episodes.1")->rect.width, first.width);
}

TEST_F(ComingSoonViewsTest, APosterThatIsNotThereKeepsItsPlaceholder) {
    views(false);
    test::FakeService service;
    // The service answers this path with 404, so the loading ends without a picture.
    service.route("/t/p/w185/missing.jpg", test::FakeReply::withStatus(404));
    HttpClient http;
    ArtworkLoader artwork{http};
    // Declared after the service, the client and the loader, and so destroyed before the things it
    // loads through.
    CSPoster poster(service.origin() + "/t/p/w185/missing.jpg", 104, 156, Palette::dark(), &artwork);
    EXPECT_TRUE(MainQueue::runUntil([&] { return poster.settled(); }, test::waitCeiling));
    EXPECT_FALSE(poster.showsPicture());
    // One request in all: the failed picture is not asked for again.
    EXPECT_EQ(service.count(), 1u);
}

TEST_F(ComingSoonViewsTest, AgendaDaysFollowTheirRules) {
    views(false);
    const auto c = context();
    auto feed = std::make_shared<ComingSoonFeed>(emptyFeed());
    EXPECT_EQ(CSAgenda::emptyText(*feed), "Nothing lands between Jan 5 and Feb 5.");
    // A feed without days still gives one row, which holds the sentence about the range from the
    // feed's today to its end.
    auto rows = CSAgenda::rows(feed, c, 14);
    ASSERT_EQ(rows.size(), 1u);
    auto* empty = rows[0].make();
    auto sink = test::owned(empty);
    empty->reference();
    EXPECT_EQ(labelTexts(*empty), std::vector<std::string>{"Nothing lands between Jan 5 and Feb 5."});

    struct Case {
        int episodes, films;
        bool grid, group, showAll;
        std::size_t filmCards;
    };
    // Six films is the most a day shows as cards. Six fit with no button, while seven give six
    // cards and a button for all seven. A day without episodes has no grid, and one without films
    // has no film group.
    for (const Case& k : {Case{0, 1, false, true, false, 1}, Case{2, 0, true, false, false, 0},
                          Case{0, 6, false, true, false, 6}, Case{1, 7, true, true, true, 6}}) {
        auto d = day(DayKey{2027, 1, 16}, k.episodes, k.films);
        auto* section = CSAgenda::daySection(d, c);
        auto keep = test::owned(section);
        section->reference();
        const std::string label = std::to_string(k.episodes) + "e" + std::to_string(k.films) + "f";
        EXPECT_EQ(named(*section, "comingsoon-episodes") != nullptr, k.grid) << label;
        EXPECT_EQ(named(*section, "comingsoon-filmgroup") != nullptr, k.group) << label;
        EXPECT_EQ(press->control("comingsoon.allfilms.2027-01-16") != nullptr, k.showAll) << label;
        // A day without films has no such grid; the cast then gives null and the count is not
        // checked.
        if (auto* films = dynamic_cast<CSColumns*>(named(*section, "comingsoon-films"))) {
            EXPECT_EQ(films->cells().size(), k.filmCards) << label;
        }
        if (k.showAll) {
            auto words = labelTexts(*section);
            EXPECT_NE(std::find(words.begin(), words.end(), "Show all 7 films"), words.end());
        }
        // Nothing above the day's films but its header when it has no episodes.
        if (!k.grid && k.group) { EXPECT_EQ(std::string(section->get_first_child()->get_next_sibling()->get_name()), "comingsoon-filmgroup"); }
    }

    // Today's heading in `link`, the others in `textPrimary`.
    auto today = day(DayKey{2027, 1, 15}, 1, 0, true);
    auto* todaySection = CSAgenda::daySection(today, c);
    auto keep = test::owned(todaySection);
    todaySection->reference();
    // The heading is two levels down inside the day's control, so this line depends on how the
    // header is nested.
    auto* heading = dynamic_cast<Gtk::Label*>(named(*todaySection, "comingsoon.day.2027-01-15")->get_first_child()
                                                  ->get_first_child());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->get_text(), "Today, Friday, Jan 15");
    // Reads the text colour from the label's Pango attributes. The list and the attributes in it
    // are copies that belong to the caller, so every attribute is destroyed and the list freed.
    // The cast to a colour attribute is valid only after the type has been checked.
    const auto colourOf = [](Gtk::Label& label) {
        std::string out;
        GSList* all = pango_attr_list_get_attributes(label.get_attributes().gobj());
        for (GSList* list = all; list; list = list->next) {
            auto* attr = static_cast<PangoAttribute*>(list->data);
            if (attr->klass->type == PANGO_ATTR_FOREGROUND) {
                const PangoColor c = reinterpret_cast<PangoAttrColor*>(attr)->color;
                out = std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
            }
            pango_attribute_destroy(attr);
        }
        g_slist_free(all);
        return out;
    };
    const auto expected = [](const RGB& c) {
        // Pango keeps colour parts as 16-bit numbers. The product is cut off and not rounded, so
        // 0.5 gives 32767 from 32767.5.
        return std::to_string(guint16(c.r * 65535)) + "," + std::to_string(guint16(c.g * 65535)) + "," +
               std::to_string(guint16(c.b * 65535));
    };
    EXPECT_EQ(colourOf(*heading), expected(Palette::dark().link));
    auto later = day(DayKey{2027, 1, 16}, 1, 0);
    auto* laterSection = CSAgenda::daySection(later, c);
    auto keepLater = test::owned(laterSection);
    laterSection->reference();
    auto* laterHeading = dynamic_cast<Gtk::Label*>(named(*laterSection, "comingsoon.day.2027-01-16")->get_first_child()
                                                       ->get_first_child());
    ASSERT_NE(laterHeading, nullptr);
    EXPECT_EQ(colourOf(*laterHeading), expected(Palette::dark().textPrimary));
}

TEST_F(ComingSoonViewsTest, TheDaysThreeControlsAllOpenTheDay) {
    views(false);
    // Seven films are one more than a day shows, which is what brings in the third control.
    auto d = day(DayKey{2027, 1, 16}, 1, 7);
    auto* section = CSAgenda::daySection(d, context());
    show(*section);
    for (const char* id : {"comingsoon.day.2027-01-16", "comingsoon.films.2027-01-16", "comingsoon.allfilms.2027-01-16"}) {
        // Cleared for each control; otherwise the detail left by the click before would end the
        // wait at once, and a dead control would pass.
        m->detail = std::nullopt;
        m->selectedDay = std::nullopt;
        auto* control = dynamic_cast<CSButton*>(press->control(id));
        ASSERT_NE(control, nullptr) << id;
        test::pointTo(*window, *control, "click 1");
        ASSERT_TRUE(MainQueue::runUntil([&] { return m->detail.get().has_value(); }, test::waitCeiling)) << id;
        EXPECT_EQ(*m->detail.get(), ComingSoonModel::Detail::day(DayKey{2027, 1, 16})) << id;
        EXPECT_EQ(*m->selectedDay.get(), (DayKey{2027, 1, 16})) << id;
    }
}

TEST(CSColumns, ColumnsOfAtLeast380ShareTheWidth) {
    struct Case {
        double width;
        int columns;
    };
    // A number n of columns needs n * 380 plus 10 for each gap: two need 770, three 1160, four
    // 1550 and five 1940. So 769 still gives one and 1920 gives four. A width below 380 gets one
    // column all the same.
    for (const Case& k : {Case{200, 1}, Case{379, 1}, Case{380, 1}, Case{769, 1}, Case{770, 2}, Case{1160, 3},
                          Case{1920, 4}})
        EXPECT_EQ(CSColumns::columnsFor(k.width, 380, 10), k.columns) << k.width;
}

TEST_F(ComingSoonViewsTest, TheAgendaGridFallsBackToOneColumnWhenNarrow) {
    views(false);
    auto d = day(DayKey{2027, 1, 16}, 4, 0);
    auto* section = CSAgenda::daySection(d, context());
    show(*section, 1200, 800);
    auto* grid = dynamic_cast<CSColumns*>(named(*section, "comingsoon-episodes"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns(), 3);
    // Given a new width by hand, so the number of columns must be worked out again on each placing
    // and not kept from the first.
    grid->size_allocate(Gtk::Allocation(0, 0, 300, 2000), -1);
    EXPECT_EQ(grid->columns(), 1);
    // A single column takes the whole width, even when that is less than the usual least width of
    // a column.
    EXPECT_EQ(grid->cells()[0]->get_width(), 300);
    EXPECT_GT(grid->cells()[1]->get_allocation().get_y(), grid->cells()[0]->get_allocation().get_y());
}

}  // namespace
}  // namespace orlen
