// The press self-test over the real screen and stores: the press primitives
// (the home window, the sheet as target, the frame wait, the point's bounds),
// the switch and the refusal, runs over the fixture calendar clicked through
// XTEST on the program's display and over an empty calendar, each read back
// from the trace file in the test's own folder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSDetailPresenter.hpp"
#include "ComingSoonScreen/CSMonthGrid.hpp"
#include "ComingSoonScreen/CSPosterTimeline.hpp"
#include "ComingSoonScreen/CSPressPlan.hpp"
#include "ComingSoonScreen/CSShelves.hpp"
#include "ComingSoonScreen/CSShowBoard.hpp"
#include "ComingSoonScreen/CSXTestClicker.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ComingSoonScreenVerify/ComingSoonVerify.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

// Records where it was asked to click; windows sit where the test says.
class RecordingClicker final : public CSPressPlan::Clicker {
public:
    // A window with no entry here gets a default Point, not an empty optional, so origin() in this
    // double never reports that a position is unavailable.
    std::map<Gtk::Window*, Point> origins;
    // Holds one entry per origin() call, in order, so a test can tell which window a press was
    // aimed at and, when it stays empty, that no window was looked at.
    std::vector<Gtk::Window*> asked;
    std::vector<Point> clicks;
    // Left empty, input counts as available. Set to a text, it becomes the reason the plan has to
    // write instead of clicking.
    std::optional<std::string> why;
    std::optional<std::string> unavailable() override { return why; }
    std::optional<Point> origin(Gtk::Window& window) override {
        asked.push_back(&window);
        auto it = origins.find(&window);
        return it == origins.end() ? Point{} : it->second;
    }
    bool click(Point p) override {
        clicks.push_back(p);
        return true;
    }
};

// Stands in for the real plan where only the number of starts matters. It presses nothing and
// writes no trace.
struct Starts final : CSPress::Plan {
    int starts = 0;
    void start(ChannelState&) override { ++starts; }
};

// The fixture is itself the plan's source of windows: makePlan() hands over *this, and the plan
// then sees what list() returns. Tests shape that answer through popUp(), page() and noWindows.
class CSPressPlanTest : public ComingSoonViewFixture, public CSPressPlan::Windows {
protected:
    std::unique_ptr<CSDetailPresenter> sheets;
    std::unique_ptr<CSPressPlan> plan;
    std::vector<std::unique_ptr<Gtk::Window>> extra;
    RecordingClicker recording;
    CSXTestClicker xtest;
    bool noWindows = false;  // the application lists none

    void TearDown() override {
        // The plan goes first because it is built from the model, the stores, a clicker and this
        // fixture. The extra windows are destroyed before their owners are dropped, and the
        // sheets, built on the model, are released before the base class tears down.
        plan.reset();
        for (auto& w : extra) w->destroy();
        extra.clear();
        sheets.reset();
        ComingSoonViewFixture::TearDown();
    }
    // The page as the application binds it (every layout, the sheets).
    void page(int width = 1280, int height = 900) {
        // Made before show(), since the detail callback below reaches the presenter through this
        // fixture each time a detail opens. The presenter therefore has to stay in place for as
        // long as the screen can call it.
        sheets = std::make_unique<CSDetailPresenter>(*m);
        auto views = allLayouts();
        views.detail = [this](const ComingSoonModel::Detail& d, const CSContext& c, Gtk::Widget& over) {
            sheets->present(d, c, over);
        };
        show(*Gtk::make_managed<ComingSoonScreen>(*services, channels, Palette::dark(), views), width, height);
        window->set_decorated(false);
        if (width >= 1920) {
            // The whole screen, as the main window takes it.
            window->fullscreen();
            // Fullscreen takes effect some time after the call, so the height is awaited. It ends
            // only if the display is exactly as tall as asked, 1080 in the tests that pass 1920 by
            // 1080.
            ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_height() == height; }, test::waitCeiling));
        }
        // Lets a few frames go by so that the widgets are laid out before a test starts pressing
        // them.
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    }
    // Replaces any earlier plan, so a reference from a previous call is dead afterwards. The
    // clicker passed in must live as long as the plan, which is why both clickers are members of
    // the fixture.
    CSPressPlan& makePlan(CSPressPlan::Clicker& clicker, bool fixtures = true, CSPressPlan::Timing timing = fast()) {
        plan = std::make_unique<CSPressPlan>(
            CSPressPlan::Parts{*m, *press, *store, *ledger, *this, clicker, fixtures, timing});
        return *plan;
    }
    // The application's windows: those the test made.
    std::vector<Gtk::Window*> list() override {
        // Popups come first, in the order they were made, and the page's window last. The order
        // matters because homeWindow() takes the first window that qualifies: a popUp(1000) wins
        // over the page. The pointers own nothing.
        std::vector<Gtk::Window*> out;
        if (noWindows) return out;
        for (auto& w : extra) out.push_back(w.get());
        if (window) out.push_back(window.get());
        return out;
    }
    static CSPressPlan::Timing fast() { return {0.3, 0.6, 0.05, 12}; }
    // The plan's own pauses, a shorter first wait: a loaded machine may take
    // most of a pause to deliver a click and redraw.
    static CSPressPlan::Timing real() { return {1, 1.8, 0.25, 12}; }
    // Makes a plain window, a sheet when `over` is given, or a window without content when `child`
    // is false. It returns once the width is real, because the home window is chosen by width.
    // EXPECT is used since ASSERT cannot appear in a function that returns a value. The reference
    // stays valid until TearDown, as moving the pointer into `extra` does not move the window.
    Gtk::Window& popUp(int width, Gtk::Window* over = nullptr, bool child = true) {
        auto w = std::make_unique<Gtk::Window>();
        w->set_default_size(width, 300);
        w->set_decorated(false);
        if (child) w->set_child(*Gtk::make_managed<Gtk::Box>());
        if (over) w->set_transient_for(*over);
        w->present();
        auto* raw = w.get();
        EXPECT_TRUE(MainQueue::runUntil([raw, width] { return raw->get_width() == width; }, test::waitCeiling));
        extra.push_back(std::move(w));
        return *raw;
    }
    // The trace's texts, the time in front taken off.
    std::vector<std::string> lines() {
        // Reads the file anew on each call, so the result is a snapshot of what has been written
        // so far. A line loses everything up to its first space, and a line without one is kept
        // whole. A file that cannot be opened gives an empty list, so back() is only for use after
        // something was traced.
        std::vector<std::string> out;
        std::ifstream in(traceFile);
        for (std::string line; std::getline(in, line);) {
            auto space = line.find(' ');
            out.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return out;
    }
    // Matches the start of a line, so the trailing space in a prefix counts: "press " leaves out
    // the closing "press-plan done" line. Use has() to compare a whole line.
    int count(const std::string& prefix) {
        int n = 0;
        for (const auto& l : lines()) n += l.starts_with(prefix);
        return n;
    }
    bool has(const std::string& text) {
        auto all = lines();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Starts the plan directly, so neither the CSPress switch nor the section's first appearance
    // plays a part. False means the plan had not finished when the wait ran out.
    bool runToEnd(CSPressPlan& p) {
        p.start(channels);
        return MainQueue::runUntil([&] { return p.finished(); }, 240);
    }
};

// ---- primitives

TEST_F(CSPressPlanTest, TheHomeWindowIsTheFirstVisibleUnparentedWindowWiderThan700WithContent) {
    views(true, true);
    // Exactly 700 is still too narrow, while 701 below is enough: the limit itself is excluded.
    auto& narrow = popUp(700);
    EXPECT_EQ(CSPressPlan::homeWindow({&narrow}), nullptr);
    auto& empty = popUp(900, nullptr, false);
    EXPECT_EQ(CSPressPlan::homeWindow({&narrow, &empty}), nullptr);
    auto& wide = popUp(701);
    auto& sheet = popUp(800, &wide);
    // The sheet is listed first and is wide enough, but it is transient for another window and so
    // is passed over. Once `wide` is hidden the answer is null; the sheet does not take its place.
    EXPECT_EQ(CSPressPlan::homeWindow({&sheet, &narrow, &wide}), &wide);
    EXPECT_EQ(CSPressPlan::sheetOver(wide), &sheet);
    EXPECT_EQ(CSPressPlan::sheetOver(narrow), nullptr);
    wide.set_visible(false);
    EXPECT_EQ(CSPressPlan::homeWindow({&sheet, &narrow, &wide}), nullptr);
}

TEST_F(CSPressPlanTest, APressGoesToTheSheetUnlessItIsMeantForTheWindowUnderIt) {
    views(true, true);
    auto& home = popUp(1000);
    auto& sheet = popUp(400, &home);
    // The centre of this frame is 10 + 100/2 = 60 and 20 + 40/2 = 40. Added to the sheet's origin
    // 600,0 it gives 660,40, and to the home window's origin 100,200 it gives 160,240. The trace
    // keeps the point within the window, so both presses write 60,40.
    press->record("comingsoon.x", CSPress::Rect{10, 20, 100, 40}, "t");
    recording.origins[&home] = {100, 200};
    recording.origins[&sheet] = {600, 0};
    auto& p = makePlan(recording);

    EXPECT_EQ(p.pressNow("comingsoon.x", false), CSPressPlan::Pressed::delivered);
    ASSERT_EQ(recording.asked.size(), 1u);
    EXPECT_EQ(recording.asked.back(), &sheet);
    EXPECT_EQ(recording.clicks.back().x, 660);
    EXPECT_EQ(recording.clicks.back().y, 40);

    EXPECT_EQ(p.pressNow("comingsoon.x", true), CSPressPlan::Pressed::delivered);
    // Index 1 is the first window asked about in the second press. Reading it by index leaves room
    // for further origin queries in the same press.
    EXPECT_EQ(recording.asked[1], &home);
    EXPECT_EQ(recording.clicks.back().x, 160);
    EXPECT_EQ(recording.clicks.back().y, 240);
    EXPECT_EQ(count("press comingsoon.x at 60,40"), 2);

    // The sheet over the very point: no click, no line.
    recording.origins[&sheet] = {100, 200};
    // The sheet is 400 by 300 and now spans 100 to 500 across and 200 to 500 down, which takes in
    // the target 160,240. At its earlier origin of 600,0 it lay clear of that point.
    EXPECT_EQ(p.pressNow("comingsoon.x", true), CSPressPlan::Pressed::covered);
    EXPECT_EQ(recording.clicks.size(), 2u);
    EXPECT_EQ(count("press comingsoon.x"), 2);
}

TEST_F(CSPressPlanTest, APressSaysWhyItClickedNothing) {
    views(true, true);
    auto& p = makePlan(recording);
    struct Case {
        const char* id;
        CSPress::Rect rect;
        bool homeShown;
        std::optional<std::string> unavailable;
        std::string line;
    };
    // The one home window for all cases is 1000 wide. In case c the centre is 1900 + 50 = 1950,
    // past the right edge; in case d it is -80 + 20 = -60, above the top.
    popUp(1000);
    const std::vector<Case> cases{
        {"comingsoon.a",
         {0, 0, 0, 0},
         true,
         {},
         "press comingsoon.a: no frame recorded (the control is not on screen)"},
        {"comingsoon.b", {10, 20, 100, 40}, false, {}, "press comingsoon.b: no Home window"},
        {"comingsoon.c", {1900, 20, 100, 40}, true, {}, "press comingsoon.c: center 1950,40 is outside the window"},
        {"comingsoon.d", {10, -80, 100, 40}, true, {}, "press comingsoon.d: center 60,-60 is outside the window"},
        {"comingsoon.e",
         {10, 20, 100, 40},
         true,
         std::string(CSXTestClicker::noWayland),
         "NOT MEASURED press comingsoon.e: no synthetic input on Wayland"},
    };
    for (const auto& c : cases) {
        noWindows = !c.homeShown;
        // Only the first case goes without a recorded frame. The others need one, so that the
        // press gets past the frame check and stops at the reason under test.
        if (std::string(c.id) != "comingsoon.a") press->record(c.id, c.rect, "t");
        recording.why = c.unavailable;
        EXPECT_EQ(p.pressNow(c.id, false), CSPressPlan::Pressed::missed) << c.id;
        EXPECT_EQ(lines().back(), c.line);
    }
    EXPECT_TRUE(recording.clicks.empty());
    // Just the Wayland case counts as not measured; the other four misses leave this counter
    // alone.
    EXPECT_EQ(p.counts().notMeasured, 1);
}

TEST_F(CSPressPlanTest, AControlThatNeverMapsGivesTheNoFrameLineAfterTwelveLooks) {
    views(true, true);
    popUp(1000);
    auto& p = makePlan(recording, true, CSPressPlan::Timing{});
    const auto began = std::chrono::steady_clock::now();
    std::optional<CSPressPlan::Pressed> result;
    p.press("comingsoon.never", false).start([&](CSPressPlan::Pressed r) { result = r; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, test::waitCeiling));
    // The default timing is used here because the length of the wait is what is tested: 12 looks
    // 0.25 s apart make 3 s, and the bound leaves 0.1 s of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2900));
    EXPECT_EQ(*result, CSPressPlan::Pressed::missed);
    EXPECT_EQ(lines().back(), "press comingsoon.never: no frame recorded (the control is not on screen)");

    // A frame that turns up while it looks is pressed at once.
    result.reset();
    p.press("comingsoon.late", false).start([&](CSPressPlan::Pressed r) { result = r; });
    MainQueue::after(0.5, [&] { press->record("comingsoon.late", CSPress::Rect{0, 0, 10, 10}, "t"); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, test::waitCeiling));
    EXPECT_EQ(*result, CSPressPlan::Pressed::delivered);
    EXPECT_EQ(lines().back(), "press comingsoon.late at 5,5");
}

// ---- the switch and the refusal

TEST_F(CSPressPlanTest, OnlyOneExactlyStartsAndARefusalIsWrittenOnce) {
    for (const char* value : {"true", "yes", "0", ""})
        EXPECT_FALSE(ComingSoonVerify::read({{"ORLEN_VERIFY_COMINGSOON_PRESS", value}}).press) << value;
    EXPECT_TRUE(ComingSoonVerify::read({{"ORLEN_VERIFY_COMINGSOON_PRESS", "1"}}).press);

    views(true, false);
    Starts counted;
    CSPress off(false, &counted);
    off.run(channels);
    EXPECT_EQ(counted.starts, 0);

    // Without the fixture data: exactly one line, and a second appearance adds nothing.
    auto& p = makePlan(recording, false);
    CSPress on(true, &p);
    on.run(channels);
    on.run(channels);
    // Lets queued work run first, so that a refusal written late would still be counted.
    test::drainMainLoop();
    EXPECT_EQ(count(CSPressPlan::refusal), 1);
    EXPECT_EQ(count("press ") + count("PASS ") + count("FAIL "), 0);
    EXPECT_TRUE(recording.asked.empty());
}

TEST_F(CSPressPlanTest, AnEmptySectionStartsNothing) {
    // No followed show and no arrival: nothing shows, nothing starts.
    Starts counted;
    views(false, true);
    press = std::make_unique<CSPress>(true, &counted);
    // The services are built from *press, so they are made again after the switch is replaced and
    // before page() hands them to the screen.
    services = std::make_unique<CSServices>(CSServices{*m, *store, *arrivals, *press, popups, center});
    page();
    test::drainMainLoop();
    EXPECT_EQ(counted.starts, 0);
}

TEST_F(CSPressPlanTest, TheSectionStartsThePlanOnItsFirstAppearanceOnly) {
    Starts counted;
    views(true, true);
    press = std::make_unique<CSPress>(true, &counted);
    services = std::make_unique<CSServices>(CSServices{*m, *store, *arrivals, *press, popups, center});
    page();
    test::drainMainLoop();
    EXPECT_EQ(counted.starts, 1);
    // Hiding and showing the window, then changing the layout, makes the section appear again in
    // two ways. Neither may start the plan a second time.
    window->set_visible(false);
    window->set_visible(true);
    m->select(ComingSoonLayout::monthGrid);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    EXPECT_EQ(counted.starts, 1);
}

// ---- whole runs

TEST_F(CSPressPlanTest, TheFixtureRunClickedThroughXTestEndsWithNoFailureAndItsCountsAddUp) {
    views(true, true);
    page(1920, 1080);
    // Read before the run, because pressing the capsules changes the stored layout. The trace must
    // show agenda stored near the end, yet the setting must finish at this value.
    const auto userLayout = defaults.string(std::string("orlen.comingSoon.layout"));
    auto& p = makePlan(xtest, true, real());
    ASSERT_TRUE(runToEnd(p));
    const auto all = lines();
    std::string run;
    for (const auto& l : all) run += l + "\n";
    ASSERT_FALSE(all.empty());
    // Kept in a named string because the match results point into it and are read further down.
    const std::string done = all.back();
    std::smatch n;
    ASSERT_TRUE(std::regex_match(done, n, std::regex("press-plan done pass=(\\d+) fail=(\\d+) not-measured=(\\d+)")));
    EXPECT_EQ(std::stoi(n[1]), count("PASS "));
    EXPECT_EQ(std::stoi(n[2]), count("FAIL "));
    EXPECT_EQ(std::stoi(n[3]), count("NOT MEASURED "));
    EXPECT_EQ(n[2], "0") << run;
    EXPECT_TRUE(has("PASS the Show board capsule selects showBoard (now showBoard)"));
    EXPECT_TRUE(has("PASS the Month grid capsule selects monthGrid (now monthGrid)"));
    EXPECT_EQ(all[all.size() - 2], "stored layout=agenda");
    EXPECT_EQ(count("press comingsoon.layout."), 7);  // the five, the one under the sheet, the agenda
    EXPECT_EQ(defaults.string(std::string("orlen.comingSoon.layout")), userLayout);
}

TEST_F(CSPressPlanTest, AShowWithoutAnEpisodeListIsOpenedButNothingIsTicked) {
    views(true, true);
    auto shows = store->shows.get();
    ASSERT_FALSE(shows.empty());
    for (auto& show : shows) show.allEpisodes.reset();
    // The loop changed a copy, so the store sees the missing episode lists only through this
    // assignment. The drain lets the model react before the page is built.
    store->shows = shows;
    test::drainMainLoop();
    page(1920, 1080);
    auto& p = makePlan(xtest, true, real());
    ASSERT_TRUE(runToEnd(p));
    EXPECT_TRUE(has("NOT MEASURED that show has no episode list to tick"));
    EXPECT_EQ(count("press comingsoon.detail.seen."), 0);
    EXPECT_EQ(count("NOT MEASURED the seen tick") + count("PASS the seen checkbox"), 0);
    // Either verdict is accepted, but exactly one: the step has to run and report once, even with
    // no list to tick.
    EXPECT_EQ(count("PASS the show name opens its detail (detail show:") +
                  count("FAIL the show name opens its detail"),
              1);
}

// Shows followed, no film arriving: the first day is pressed and checked,
// and the film's steps (its title, the press under its sheet, the queue and
// Done) write nothing at all.
TEST_F(CSPressPlanTest, DaysWithoutFilmsPressTheFirstDayAndLeaveTheFilmStepsSilent) {
    views(true, true);
    arrivals->arrivals = std::vector<ArrivalsStore::Arrival>{};
    m->rebuild();
    // A film count of zero is also true of an empty feed, so the wait asks for days as well.
    ASSERT_TRUE(MainQueue::runUntil([&] { return m->feed->filmCount == 0 && !m->feed->days.empty(); },
                                    test::waitCeiling));
    for (const auto& d : m->feed->days) ASSERT_TRUE(d.films.empty()) << d.key.raw;
    // The model selects the first day itself: the press goes to the first
    // day that is not selected yet, so that it can show it selects.
    const auto& days = m->feed->days;
    ASSERT_GE(days.size(), 2u);
    ASSERT_EQ(m->selectedDay->value_or(DayKey{}).raw, days.front().key.raw);
    const std::string first = days[1].key.raw;
    page(1920, 1080);
    auto& p = makePlan(xtest, true, real());
    ASSERT_TRUE(runToEnd(p));
    // The " at " ending restricts the count to presses that were delivered; a missed press has a
    // colon after its id.
    EXPECT_EQ(count("press comingsoon.day." + first + " at "), 1);
    EXPECT_EQ(count("PASS the day cell " + first + " shows its day in the side panel (before " + days.front().key.raw +
                    ", selected " + first + ", detail none)"),
              1);
    EXPECT_TRUE(has("NOT MEASURED no film in the selected day"));
    for (const char* silent : {"press comingsoon.film.", "PASS the film title", "FAIL the film title",
                               "NOT MEASURED CONTROL", "PASS CONTROL", "FAIL CONTROL", "press comingsoon.detail.queue",
                               "PASS Add to queue", "FAIL Add to queue", "NOT MEASURED the ledger change",
                               "PASS Done closes", "FAIL Done closes"})
        EXPECT_EQ(count(silent), 0) << silent;
    // Only the capsule presses of the layout steps and the agenda: none under a sheet.
    EXPECT_EQ(count("press comingsoon.layout."), 6);
    // The show steps still run on the calendar's episodes.
    EXPECT_EQ(count("PASS the show name opens its detail (detail show:"), 1);
    EXPECT_EQ(count("FAIL "), 0);
}

// A Films filter that leaves episodes on the screen fails its check, and the
// Everything check after it is not measured.
TEST_F(CSPressPlanTest, EpisodesLeftAfterFilmsFailTheFilmsCheckAndLeaveEverythingUnmeasured) {
    views(true, true);
    ASSERT_GT(m->feed->episodeCount, 0);
    const ComingSoonFeed everything = m->feed.get();
    // The feed the screen gets for Films still holds every episode.
    auto leak = m->filter.willSet.connect([&](const ComingSoonFilter& next) {
        if (next == ComingSoonFilter::films) MainQueue::post([&] { m->feed = everything; });
    });
    page(1920, 1080);
    auto& p = makePlan(xtest, true, real());
    ASSERT_TRUE(runToEnd(p));
    leak.disconnect();
    EXPECT_TRUE(has("FAIL Films shows only films (filter films, episodes " + std::to_string(everything.episodeCount) +
                    ")"));
    // A failed Films check counts as a filter that never switched, so the Everything step may give
    // neither PASS nor FAIL.
    EXPECT_TRUE(has("NOT MEASURED Everything: the Films press never switched the filter, so there was nothing to "
                    "switch back"));
    EXPECT_EQ(count("PASS Everything is back") + count("FAIL Everything is back"), 0);
    EXPECT_EQ(count("PASS Films shows only films"), 0);
    const std::string done = lines().back();
    EXPECT_TRUE(done.starts_with("press-plan done pass=")) << done;
    EXPECT_EQ(done.find(" fail=0 "), std::string::npos) << done;
}

TEST_F(CSPressPlanTest, AnEmptyCalendarSaysWhatItCouldNotPressAndStillChecksTheAgenda) {
    views(false, true);
    page();
    // The pauses are cut to almost nothing, since with an empty calendar most steps have no
    // control to wait for.
    auto& p = makePlan(xtest, true, {0.05, 0.05, 0.01, 12});
    ASSERT_TRUE(runToEnd(p));
    for (const char* line : {"NOT MEASURED no day on the calendar to press", "NOT MEASURED no film in the selected day",
                             "NOT MEASURED no episode on the calendar to press", "NOT MEASURED no episode to open"})
        EXPECT_TRUE(has(line)) << line;
    EXPECT_EQ(count("PASS the day cell"), 0);
    EXPECT_EQ(count("FAIL the day cell"), 0);
    EXPECT_EQ(count("PASS the film title"), 0);
    EXPECT_EQ(count("PASS the show name"), 0);
    EXPECT_EQ(count("PASS the episode opens") + count("FAIL the episode opens"), 0);
    // The agenda check does not depend on calendar data, so it must give one verdict; which one is
    // left open here.
    EXPECT_EQ(count("PASS Agenda is selected") + count("FAIL Agenda is selected"), 1);
    EXPECT_TRUE(lines().back().starts_with("press-plan done pass="));
}

}  // namespace
}  // namespace orlen
