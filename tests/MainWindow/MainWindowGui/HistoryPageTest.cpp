// The watch history on the channels surface over a real pooled page: a click on
// an entry opens its channel, and the page loads the recorded address from a
// loopback server instead of staying on the channel's start page.
#include <fstream>

#include <gtest/gtest.h>

#include <gtkmm.h>

#include "Platform/Timeline.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Home/WatchHistoryView.hpp"
#include "MainWindow/ChannelsView.hpp"
#include "MainWindow/MainWindowGui/LocalPages.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "support/FakeService.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

// Seeds a history file, shows it in a real window and follows one click through to the page it
// loads. A single ChannelState joins the parts: the history view and the channels surface are both
// built on it, so a click in one can change the screen of the other. The file has to be written
// before RecentlyWatched is built, and the history factory set before the screen is asked for.
// After the click the checks move outward, from the screen to the server's first request, then the
// pooled page's address and title.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

TEST(HistoryPage, AnEntryReopensItsChannelAtTheRecordedAddress) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "needs Xvfb and openbox";
    auto root = test::freshFolder("history-page");
    test::FakeService server;
    server.route("/episode/7", test::FakeReply{200, {{"Content-Type", "text/html"}},
                                               "<!doctype html><title>Episode 7</title><p>seven</p>"});
    test::LocalPages local(root, 1);
    // A site of the user's on the loopback server, and one history entry deep inside it.
    Channel site = CustomChannels::add("Loopback", *UrlParts::parse(server.origin() + "/start"), 0x2C2C2E,
                                       std::nullopt, *local.defaults);
    const std::string recorded = server.origin() + "/episode/7";
    // The entry carries the id the site was given when added, so the list can only be built after
    // that.
    nlohmann::json list = nlohmann::json::array({RecentItem{site.id, "Episode 7", recorded, 1'733'000'000}.toJson()});
    // The temporary stream closes at the end of this statement, so the whole list is on disk
    // before RecentlyWatched is built.
    std::ofstream(root / "recent.json") << list.dump();
    RecentlyWatched::Setup setup;
    setup.file = root / "recent.json";
    setup.defaults = local.defaults.get();
    RecentlyWatched recent(Clock::system(), setup);
    // Stops here if the entry was not taken in, since front() below needs a history that is not
    // empty.
    ASSERT_EQ(recent.history->size(), 1u);

    ChannelState state({}, *local.defaults);
    WindowFacts facts;
    BrandSquares icons;
    WatchHistoryView* shownHistory = nullptr;
    // A local struct's methods cannot use the test's variables, so history() forwards to a
    // function that can capture them.
    struct HistoryScreens : ChannelScreens {
        std::function<Made(ChannelState&, const Palette&)> makeHistory;
        Made home(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
        Made comingSoon(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
        Made history(ChannelState& s, const Palette& p, WindowFacts&) override { return makeHistory(s, p); }
    } screens;
    // Set before the view exists: calling an empty std::function throws. The factory also keeps
    // the widget's pointer for the row lookup.
    screens.makeHistory = [&](ChannelState& s, const Palette& p) {
        shownHistory = Gtk::make_managed<WatchHistoryView>(
            WatchHistoryView::Shared{s, recent, icons, *local.defaults}, p);
        return ChannelScreens::Made{shownHistory, {}};
    };
    auto* window = new Gtk::Window();
    window->set_default_size(1180, 760);
    auto* view = Gtk::make_managed<ChannelsView>(state, facts, *local.pages, screens, *local.objects,
                                                 std::make_shared<ManualTimeline>());
    window->set_child(*view);
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return view->get_mapped(); }, test::waitCeiling));

    state.showHistory();
    ASSERT_TRUE(MainQueue::runUntil([&] { return view->screen() == ChannelsView::Screen::history; }, test::waitCeiling));
    ASSERT_TRUE(shownHistory);
    Gtk::Button* row = shownHistory->row(recent.history->front().id());
    ASSERT_TRUE(row);
    g_signal_emit_by_name(row->gobj(), "clicked");

    ASSERT_TRUE(MainQueue::runUntil([&] { return view->screen() == ChannelsView::Screen::channel; }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return server.count() >= 1; }, test::waitCeiling));
    // Looks at the first request, so a load of "/start" ahead of the recorded address would fail
    // here.
    EXPECT_EQ(server.requests().front().path, "/episode/7");
    WebKitWebView* page = nullptr;
    // The assignment inside the condition keeps the pointer for the waits that follow.
    ASSERT_TRUE(MainQueue::runUntil([&] { return (page = local.web(site.id)) != nullptr; }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            const char* uri = webkit_web_view_get_uri(page);
            return uri && uri == recorded && !webkit_web_view_is_loading(page);
        },
        test::waitCeiling));
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
            const char* title = webkit_web_view_get_title(page);
            return title && std::string(title) == "Episode 7";
        },
        test::waitCeiling));
    EXPECT_FALSE(state.pendingURL.get());

    // Drops the managed views while the state, history and icons they refer to are still alive.
    window->unset_child();
    delete window;
    EXPECT_TRUE(test::drainMainLoop());
}

}  // namespace
}  // namespace orlen
