// The watch history: grouping by day, the day titles and times in the user's
// zone and locale, opening an entry at its recorded page, entries that cannot
// open, forgetting one, clearing, going back to the grid, and the ring that
// shows which row has the keyboard focus.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "Home/WatchHistoryView.hpp"
#include "HomeGridSupport.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "Platform/AtomicFile.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "support/AppObjects.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::HomeFixture;

namespace {

RecentItem item(const std::string& channel, const std::string& title, double at, std::string url = "") {
    if (url.empty()) url = "https://example.com/" + title;
    return RecentItem{channel, title, url, at};
}

std::vector<std::string> titles(const std::vector<RecentItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.title);
    return out;
}

TEST(WatchHistoryDays, GroupsByFirstAppearanceAndJoinsLateEntries) {
    const double day = 86400;
    auto start = [&](double at) { return std::floor(at / day) * day; };
    // Today, yesterday, today again (stored out of order), last week.
    std::vector<RecentItem> history = {item("a", "t1", 10 * day + 500), item("a", "y1", 9 * day + 800),
                                       item("a", "t2", 10 * day + 100), item("a", "w1", 3 * day + 5)};
    auto days = WatchHistoryView::days(history, start);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].day, 10 * day);
    EXPECT_EQ(titles(days[0].items), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(titles(days[1].items), std::vector<std::string>{"y1"});
    EXPECT_EQ(days[2].day, 3 * day);
    EXPECT_TRUE(WatchHistoryView::days({}, start).empty());
}

TEST(WatchHistoryDays, OnlyAbsoluteWebAddressesWithAHostOpen) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://www.netflix.com/watch/1?t=5", true},
        {"HTTP://example.com/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"/watch/1", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WatchHistoryView::openable(c.url).has_value(), c.opens) << c.url;
}

class WatchHistoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::initToolkit(); }

    // Seconds since 1970 of a New York wall time.
    static double newYork(int y, int mo, int d, int h, int mi) {
        auto zone = unicode::ZoneCalendar::make("America/New_York");
        auto at = zone->exact(y, mo, d, h, mi, 0, unicode::RepeatedTime::first);
        return std::chrono::duration<double>(at->time_since_epoch()).count();
    }

    // The history file holding `items`, and the history read from it.
    std::unique_ptr<RecentlyWatched> history(HomeFixture& f, const std::vector<RecentItem>& items) {
        file = test::freshFolder("history") / "recent.json";
        nlohmann::json list = nlohmann::json::array();
        for (const auto& i : items) list.push_back(i.toJson());
        std::ofstream(file) << list.dump();
        RecentlyWatched::Setup setup;
        setup.file = file;
        setup.defaults = f.prefs.get();
        return std::make_unique<RecentlyWatched>(Clock::system(), setup);
    }

    std::filesystem::path file;
    BrandSquares icons;
};

TEST_F(WatchHistoryTest, DaysAndTimesInTheUsersZoneAndLocale) {
    test::ScopedVariable tz("TZ", "America/New_York");
    HomeFixture f;
    const double justBefore = newYork(2024, 12, 12, 23, 59), justAfter = newYork(2024, 12, 13, 0, 1);
    const double evening = newYork(2024, 12, 12, 21, 41);
    auto recent = history(f, {item("netflix", "After midnight", justAfter), item("hulu", "Before midnight", justBefore),
                              item("netflix", "Evening", evening), item("netflix", "Late again", justAfter + 60)});
    WatchHistoryView view(WatchHistoryView::Shared{*f.state, *recent, icons, *f.prefs}, Palette::light(),
                          WatchHistoryView::Options{WatchHistoryView::locale({{"LANG", "en_US.UTF-8"}})});
    EXPECT_EQ(view.dayTitles(),
              (std::vector<std::string>{"Friday, December 13, 2024", "Thursday, December 12, 2024"}));
    EXPECT_EQ(view.detail(item("netflix", "Evening", 0).id()), "Netflix \u00B7 9:41\u202FPM");
    EXPECT_TRUE(view.clearButton().get_visible());
    EXPECT_FALSE(view.emptyLabel().get_visible());

    // Shown in a window, as a person sees it.
    f.window->unset_child();
    f.window->set_child(view);
    EXPECT_TRUE(MainQueue::runUntil([&] { return view.get_mapped() && view.get_width() > 0; }, test::waitCeiling));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));
    test::keepPicture(view, "watch-history");
    f.window->unset_child();
}

TEST_F(WatchHistoryTest, OpeningForgettingAndClearing) {
    HomeFixture f;
    const double now = 1'733'000'000;
    RecentItem good = item("netflix", "Good", now, "https://www.netflix.com/watch/81234?trackId=7");
    RecentItem gone = item("site-00000000", "Removed site", now - 10, "https://example.com/");
    RecentItem script = item("netflix", "Script", now - 20, "javascript:alert(1)");
    auto recent = history(f, {good, gone, script});
    WatchHistoryView view(WatchHistoryView::Shared{*f.state, *recent, icons, *f.prefs}, Palette::light(),
                          WatchHistoryView::Options{WatchHistoryView::locale({{"LANG", "en_US.UTF-8"}})});
    // An unknown channel keeps its stored id as its name.
    EXPECT_EQ(view.detail(gone.id()).substr(0, 13), "site-00000000");

    // Entries that cannot open do nothing.
    for (const auto* i : {&gone, &script}) {
        ASSERT_TRUE(view.row(i->id()));
        test::click(*view.row(i->id()));
        EXPECT_FALSE(f.state->active.get()) << i->title;
        EXPECT_FALSE(f.state->pendingURL.get()) << i->title;
    }
    // A known channel opens at the recorded page, and the history surface closes.
    f.state->showHistory();
    test::click(*view.row(good.id()));
    ASSERT_TRUE(f.state->active.get());
    EXPECT_EQ(f.state->active.get()->id, "netflix");
    EXPECT_EQ(f.state->pendingURL.get(), good.url);
    EXPECT_FALSE(f.state->showingHistory.get());

    // Forgetting one keeps the rest (titles compared without regard to case).
    view.forget(item("site-00000000", "REMOVED SITE", 0));
    test::drainMainLoop();
    EXPECT_FALSE(view.row(gone.id()));
    EXPECT_TRUE(view.row(good.id()));
    EXPECT_EQ(titles(recent->history.get()), (std::vector<std::string>{"Good", "Script"}));

    // The menu of a row opens only in a window, with its one item.
    view.openMenu(script);
    EXPECT_FALSE(view.menu());
    f.window->unset_child();
    f.window->set_child(view);
    EXPECT_TRUE(MainQueue::runUntil([&] { return view.get_mapped() && view.get_width() > 0; }, test::waitCeiling));
    view.openMenu(script);
    ASSERT_TRUE(view.menu());
    EXPECT_TRUE(MainQueue::runUntil([&] { return view.menu()->get_mapped(); }, test::waitCeiling));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(view.menu()->gobj())));
    test::keepPicture(*view.menu(), "watch-history-menu");

    // Back to channels.
    f.state->showHistory();
    test::click(view.backButton());
    EXPECT_FALSE(f.state->showingHistory.get());
    EXPECT_FALSE(f.state->active.get());

    // Clear empties the list and the file at once.
    test::click(view.clearButton());
    test::drainMainLoop();
    EXPECT_TRUE(view.dayTitles().empty());
    EXPECT_FALSE(view.clearButton().get_visible());
    EXPECT_TRUE(view.emptyLabel().get_visible());
    auto bytes = AtomicFile::read(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(nlohmann::json::parse(*bytes), nlohmann::json::array());
    test::keepPicture(view, "watch-history-empty");
    f.window->unset_child();
}

TEST_F(WatchHistoryTest, TheKeyboardFocusedRowShowsItsRing) {
    HomeFixture f;
    const double now = 1'733'000'000;
    RecentItem first = item("netflix", "First", now), second = item("hulu", "Second", now - 60);
    auto recent = history(f, {first, second});
    WatchHistoryView view(WatchHistoryView::Shared{*f.state, *recent, icons, *f.prefs}, Palette::light(),
                          WatchHistoryView::Options{WatchHistoryView::locale({{"LANG", "en_US.UTF-8"}})});
    f.window->unset_child();
    f.window->set_child(view);
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.get_mapped() && view.get_width() > 0; }, test::waitCeiling));
    Gtk::Button* row = view.row(first.id());
    ASSERT_TRUE(row);
    const Palette& p = Palette::light();
    const RGB ring = p.accent;
    // The middle of the row's top edge, and a point well inside it.
    auto edge = [&](const qx::QXPixels& shot) { return shot.at(shot.width / 2, 1); };
    auto inside = [&](const qx::QXPixels& shot) { return shot.at(shot.width / 2, 5); };

    auto plain = test::keepPicture(*row, "watch-history-row");
    ASSERT_GT(plain.width, 0);
    EXPECT_TRUE(test::near(edge(plain), p.surface));

    // A key press makes focus visible; the remote's arrows move it to the row.
    f.window->set_focus_visible(true);
    ASSERT_TRUE(row->grab_focus());
    auto focused = test::keepPicture(*row, "watch-history-row-focused");
    EXPECT_TRUE(test::near(edge(focused), ring, 10));
    EXPECT_TRUE(test::near(inside(focused), p.surface));

    // Focus moving on takes the ring away from this row and draws it on the next.
    ASSERT_TRUE(view.row(second.id())->grab_focus());
    EXPECT_TRUE(test::near(edge(test::keepPicture(*row, "watch-history-row-left")), p.surface));
    EXPECT_TRUE(test::near(edge(test::keepPicture(*view.row(second.id()), "watch-history-row-next")), ring, 10));
    test::keepPicture(view, "watch-history-focused");
    // A pointer click shows no ring.
    f.window->set_focus_visible(false);
    EXPECT_TRUE(test::near(edge(test::keepPicture(*view.row(second.id()), "watch-history-row-pointer")), p.surface));
    f.window->unset_child();
}

TEST_F(WatchHistoryTest, ALongHistoryShowsItsFirstScreenFirstAndTheRestInOrder) {
    HomeFixture f;
    const double now = 1'733'000'000;
    std::vector<RecentItem> items;
    for (int k = 0; k < 150; ++k)
        items.push_back(item(k % 2 ? "netflix" : "hulu", "Episode " + std::to_string(k), now - k * 3 * 3600.0));
    auto recent = history(f, items);
    WatchHistoryView view(WatchHistoryView::Shared{*f.state, *recent, icons, *f.prefs}, Palette::light(),
                          WatchHistoryView::Options{WatchHistoryView::locale({{"LANG", "en_US.UTF-8"}})});
    // A screen's worth at once, the rest after the first frame.
    EXPECT_FALSE(view.settled());
    f.window->unset_child();
    f.window->set_child(view);
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.get_mapped() && view.get_width() > 0; }, test::waitCeiling));
    // Forgetting one while the rest are still coming starts over from the new history.
    recent->remove(items[3].id());
    ASSERT_TRUE(MainQueue::runUntil([&] { return view.settled(); }, test::waitCeiling));
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));

    // Every entry but the forgotten one has its row, each below the one before.
    double above = -1;
    for (size_t k = 0; k < items.size(); ++k) {
        Gtk::Button* row = view.row(items[k].id());
        if (k == 3) {
            EXPECT_FALSE(row);
            continue;
        }
        ASSERT_TRUE(row) << k;
        const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t at;
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(row->gobj()), GTK_WIDGET(view.gobj()), &origin, &at));
        EXPECT_GT(at.y, above) << k;
        above = at.y;
    }
    test::keepPicture(view, "watch-history-long");
    f.window->unset_child();
}

// Counts the toolkit's critical messages while it lives.
class Criticals {
public:
    Criticals() {
        for (const char* domain : {"Gtk", "Gdk", "GLib-GObject"})
            handlers_.emplace_back(domain, g_log_set_handler(domain, G_LOG_LEVEL_CRITICAL, count, &count_));
    }
    ~Criticals() {
        for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain, id);
    }
    int count() const { return count_; }

private:
    static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        ++*static_cast<int*>(data);
        ADD_FAILURE() << message;
    }
    int count_ = 0;
    std::vector<std::pair<const char*, guint>> handlers_;
};

// A history in a window goes the way the application's screens go: owned by
// the window, freed as it leaves, while its rows are still coming and after.
TEST_F(WatchHistoryTest, AViewOwnedByItsWindowLeavesWithoutCriticals) {
    HomeFixture f;
    const double now = 1'733'000'000;
    std::vector<RecentItem> items;
    for (int k = 0; k < 600; ++k) items.push_back(item("netflix", "Episode " + std::to_string(k), now - k * 3600.0));
    auto recent = history(f, items);
    for (bool settled : {false, true}) {
        Criticals criticals;
        auto* view = Gtk::make_managed<WatchHistoryView>(WatchHistoryView::Shared{*f.state, *recent, icons, *f.prefs},
                                                         Palette::light(),
                                                         WatchHistoryView::Options{WatchHistoryView::locale({{"LANG", "en_US.UTF-8"}})});
        bool gone = false;
        g_object_weak_ref(G_OBJECT(view->gobj()), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; },
                          &gone);
        f.window->unset_child();
        f.window->set_child(*view);
        ASSERT_TRUE(MainQueue::runUntil([&] { return view->get_mapped() && view->get_width() > 0; }, test::waitCeiling));
        if (settled) ASSERT_TRUE(MainQueue::runUntil([&] { return view->settled(); }, test::waitCeiling));
        else EXPECT_FALSE(view->settled());
        f.window->unset_child();
        // The window lets go of it within a turn or two of the loop; the frames
        // after that find nothing of it left to call.
        EXPECT_TRUE(MainQueue::runUntil([&] { return gone; }, test::waitCeiling)) << settled;
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));
        EXPECT_EQ(criticals.count(), 0) << settled;
    }
}

}  // namespace
