// The view pool with an injected clock, conditions and scheduler: pages kept,
// reused, reloaded after 1,800 s, released when they share a sign-in, trimmed
// to the capacity, and warmed hidden 1.5 s apart.
#include <algorithm>

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/ChannelUsage.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "support/AppObjects.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/PlaybackRate.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "support/Waits.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {

// Every effect the pool has on the outside world goes through a callback of its setup, and here
// each one writes to or reads from a member. A test sets clock, conditions, active and measured,
// calls the pool, then compares builds, loads, released, scheduled and the log lines. No page
// loads anything and no timer runs by itself.
class PoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        ChannelViewPool::Setup setup;
        setup.clock = clock;
        setup.defaults = defaults.get();
        // Only built-in channels can be found; for another id the pool gets nullopt, the answer
        // for a channel that does not exist.
        setup.lookup = [](const std::string& id) -> std::optional<Channel> {
            for (const auto& c : ChannelCatalog::builtin())
                if (c.id == id) return c;
            return std::nullopt;
        };
        // The lambda reads the member at each call, so a test can change memory, heat or channel
        // count midway and the pool sees it at its next question, without being built again.
        setup.conditions = [this] { return conditions; };
        setup.appActive = [this] { return active; };
        setup.build = [this](const Channel& c, ChannelPageCoordinator&) {
            ++builds[c.id];
            // A new GTK widget starts with a floating reference. Sinking it yields a real one,
            // which the GObjectRef then holds and drops when the page goes.
            return GObjectRef<WebKitWebView>::adopt(
                WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr))));
        };
        setup.load = [this](WebKitWebView*, const std::string& url) { loads.push_back(url); };
        setup.release = [this](WebKitWebView* web) { released.push_back(web); };
        setup.measure = [this] { return measured; };
        // Work is stored with its delay instead of being run, so a test decides when it fires. The
        // returned timer is an empty one, with nothing behind it to cancel the stored function.
        setup.after = [this](double seconds, std::function<void()> fn) {
            scheduled.push_back({seconds, std::move(fn)});
            return MainQueue::Timer{};
        };
        // The setup's lambdas capture the fixture, so the pool must not outlive it; the member
        // order below sees to that.
        pool = std::make_unique<ChannelViewPool>(objects.services, std::move(setup));
        pool->follow(state);  // warmed pages are made with it
    }

    // The result is dereferenced without a check, so the id has to name a built-in channel.
    Channel channel(const std::string& id) { return *test::builtinChannel(id); }
    // Runs the scheduled work of the given delay (the last warm pass, or fires).
    void runScheduled(double seconds) {
        // The list is moved out first because the functions run below may schedule more work, and
        // growing the vector under the loop would invalidate it. What they add is left in
        // scheduled for the test to look at. Entries with another delay are dropped, not kept for
        // later.
        auto list = std::move(scheduled);
        scheduled.clear();
        for (auto& [delay, fn] : list)
            if (delay == seconds) fn();
    }
    std::vector<double> delays() const {
        std::vector<double> out;
        for (auto& s : scheduled) out.push_back(s.first);
        return out;
    }

    // The pool shares this clock, so advance() ages its pages and its idle time together. Time
    // stands still unless a test moves it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(2'000'000'000.0);
    std::unique_ptr<Defaults> defaults = test::freshDefaults();
    ChannelState state{{}, *defaults};
    // Six visible channels is also the capacity expected at the media level, and 16 GiB gives 2 at
    // the balanced one. Tests that need room for three pages raise the memory to 32.
    WarmConditions conditions{.physicalGiB = 16, .visibleChannels = 6};
    // Without a value no running page could be measured, so by default memory per page does not
    // limit the capacity.
    std::optional<double> measured;  // what a running page holds, MB
    bool active = true;
    std::map<std::string, int> builds;
    std::vector<std::string> loads;
    // These pointers own nothing and serve only to tell which page was meant.
    std::vector<WebKitWebView*> released;
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    test::AppObjects objects{*defaults, test::freshFolder("pool")};
    test::PageStandIns& standIns = objects.standIns;
    // Members are destroyed in reverse order, so the pool goes before the state, preferences,
    // clock and service objects it works with. The log catcher below is built before SetUp runs
    // and therefore also hears what the pool logs while it is made.
    std::unique_ptr<ChannelViewPool> pool;
    test::LogCatcher log;
};

TEST_F(PoolTest, ReusesAPageAndReloadsItOnlyAfterHalfAnHour) {
    Channel netflix = channel("netflix");
    auto& first = pool->entry(netflix, state);
    WebKitWebView* web = first.web.get();
    EXPECT_EQ(loads.size(), 1u);
    clock->advance(1800);
    EXPECT_EQ(pool->entry(netflix, state).web.get(), web);
    EXPECT_EQ(loads.size(), 1u) << "1,800 s is not yet stale";
    // The reuse at 1,800 s must not have renewed loadedAt. Had it done so, the page would now
    // count as 1 s old and the second load would not come.
    clock->advance(1);
    auto& again = pool->entry(netflix, state);
    // A stale page keeps its web view: the start page is loaded into it again and loadedAt moves
    // to the present, while the build count stays at 1.
    EXPECT_EQ(again.web.get(), web);
    EXPECT_EQ(loads.size(), 2u) << "1,801 s reloads the start page";
    EXPECT_EQ(again.loadedAt, clock->wall());
    EXPECT_EQ(builds["netflix"], 1);
}

// Pages that use one sign-in cannot be held side by side, so making one lets the other go,
// whichever of the two is the parent. Netflix has a sign-in of its own and stays throughout.
TEST_F(PoolTest, AHubReleasesItsParentAndTheOtherWayRound) {
    pool->entry(channel("disneyplus"), state);
    pool->entry(channel("netflix"), state);
    pool->entry(channel("marvel"), state);
    EXPECT_EQ(log.count("ORLEN_JAR releasing disneyplus: it shares the disneyplus sign-in with marvel"), 1);
    EXPECT_EQ(pool->entries.count("disneyplus"), 0u);
    EXPECT_EQ(pool->entries.count("netflix"), 1u);
    pool->entry(channel("marvel"), state);  // reuse releases nothing
    EXPECT_EQ(log.countContaining("ORLEN_JAR"), 1);
    pool->entry(channel("disneyplus"), state);
    EXPECT_EQ(log.count("ORLEN_JAR releasing marvel: it shares the disneyplus sign-in with disneyplus"), 1);
    // The summary lists ids in alphabetical order, not in the order of use, which is why
    // disneyplus comes first although it was made last.
    EXPECT_EQ(pool->summary(), "disneyplus,netflix");
}

TEST_F(PoolTest, ReleasingAStoreLetsEveryPageOfItGo) {
    // Both pages have been shown, so the trim that showing one runs keeps both.
    pool->entry(channel("netflix"), state);
    pool->noteShown(channel("netflix"));
    pool->entry(channel("marvel"), state);
    pool->noteShown(channel("marvel"));
    ASSERT_EQ(pool->summary(), "marvel,netflix");
    // The store is named by the parent's id, yet the page to go is marvel's, since it signs in
    // through disneyplus. The result names the pages that were released.
    EXPECT_EQ(pool->releaseStore("disneyplus"), std::vector<std::string>{"marvel"});
    EXPECT_EQ(log.count("ORLEN_JAR releasing marvel: the disneyplus sign-in is being replaced"), 1);
    EXPECT_EQ(pool->summary(), "netflix");
    // Marvel was the page shown last, so its release has to clear activeID as well; otherwise the
    // id would point at a page that is no longer there.
    EXPECT_FALSE(pool->activeID);
    // A store without a page gives an empty list and is no error.
    EXPECT_TRUE(pool->releaseStore("youtube").empty());
    EXPECT_EQ(pool->releaseStore("netflix"), std::vector<std::string>{"netflix"});
}

// The active page is kept on top of the capacity: with room for 2, netflix stays because it is
// shown, and hbomax and youtube fill the two places. Peacock goes although its page is the newest,
// because likelihood comes from recorded use and it has none.
TEST_F(PoolTest, TrimKeepsTheActivePageAndTheLikeliest) {
    active = false;  // background, engaged just now: balanced, capacity 2 on 16 GiB
    for (auto id : {"netflix", "youtube", "hbomax", "peacock"}) {
        pool->entry(channel(id), state);
        clock->advance(60);
    }
    ChannelUsage::record("hbomax", clock->wall(), *defaults);
    ChannelUsage::record("youtube", clock->wall() - 10, *defaults);
    pool->noteShown(channel("netflix"));
    EXPECT_EQ(pool->summary(), "hbomax,netflix,youtube");
    EXPECT_EQ(log.count("ORLEN_WARM evicted peacock"), 1);
    // Showing a page also asks for a warm pass 2 s later, which the next step runs.
    EXPECT_EQ(delays(), std::vector<double>{2});

    // The pass scheduled under good conditions meets worse ones when it fires, so the conditions
    // count at the time of the pass and not at the time it was scheduled.
    conditions.thermal = ThermalState::fair;
    conditions.lowPower = true;
    runScheduled(2);
    EXPECT_EQ(log.count("ORLEN_WARM skipped: capacity 0 (low power or thermal)"), 1);
    // A capacity of 0 ends the pass before it trims. The three pages already there survive, though
    // they exceed the capacity.
    EXPECT_EQ(pool->entries.size(), 3u) << "no trim on the skipped path";
}

TEST_F(PoolTest, WarmsLikelyChannelsOneAndAHalfSecondsApart) {
    conditions.physicalGiB = 32;  // balanced: 3
    active = false;
    for (auto id : {"marvel", "netflix", "pixar", "hulu", "hbomax"}) ChannelUsage::record(id, clock->wall(), *defaults);
    // With the round above, the uses come to 4 for marvel, 3 for netflix, 2 for pixar and 1 each
    // for hulu and hbomax. All carry the same time, so the counts alone set the order.
    for (int i = 0; i < 3; ++i) ChannelUsage::record("marvel", clock->wall(), *defaults);
    for (int i = 0; i < 2; ++i) ChannelUsage::record("netflix", clock->wall(), *defaults);
    ChannelUsage::record("pixar", clock->wall(), *defaults);
    pool->entry(channel("disneyplus"), state);
    pool->noteShown(channel("disneyplus"));
    runScheduled(2);
    // marvel and pixar share the Disney+ sign-in in use; netflix and two more load.
    EXPECT_EQ(log.count("ORLEN_WARM held (shares a sign-in already in use): marvel,pixar"), 1) << ::testing::PrintToString(log.lines);
    // Of the three most used channels two are held, which leaves one load. Even that first load
    // goes through the scheduler, with a delay of 0, so no page is made during the pass itself.
    EXPECT_EQ(delays(), (std::vector<double>{0}));
    runScheduled(0);
    EXPECT_EQ(log.count("ORLEN_WARM loading netflix hidden"), 1);
    // The mark "(warm)" belongs to a page that was loaded hidden and has not been shown yet;
    // disneyplus was opened by the user's path and has none.
    EXPECT_EQ(pool->summary(), "disneyplus,netflix(warm)");
    pool->noteShown(channel("netflix"));
    EXPECT_FALSE(pool->entries.at("netflix").warmedHidden) << "a show clears the warm mark";
}

TEST_F(PoolTest, ThreePlannedIdsFireAtZeroOneAndAHalfAndThreeSeconds) {
    conditions.physicalGiB = 32;
    active = false;
    // One time for all records keeps recency out of the order, so 3, 2 and 1 uses give netflix,
    // hbomax, youtube.
    double t = clock->wall();
    for (auto [id, n] : std::vector<std::pair<const char*, int>>{{"netflix", 3}, {"hbomax", 2}, {"youtube", 1}})
        for (int i = 0; i < n; ++i) ChannelUsage::record(id, t, *defaults);
    pool->scheduleWarm(1);
    runScheduled(1);
    // Each load waits 1.5 s longer than the one before: 0 × 1.5, 1 × 1.5 and 2 × 1.5.
    EXPECT_EQ(delays(), (std::vector<double>{0, 1.5, 3}));
    // A fire whose channel got a page meanwhile does nothing; one whose jar got busy is held.
    pool->entry(channel("hbomax"), state);
    // Setting activeID directly makes youtube's sign-in busy without building a page for it, so
    // the fire is stopped by the jar and not by an existing page.
    pool->activeID = "youtube";
    // The three fires have different delays, and runScheduled would drop the ones that do not
    // match, so the list is taken out and run whole.
    auto fires = std::move(scheduled);
    scheduled.clear();
    for (auto& f : fires) f.second();
    EXPECT_EQ(log.count("ORLEN_WARM loading netflix hidden"), 1);
    EXPECT_EQ(log.countContaining("loading hbomax"), 0);
    EXPECT_EQ(log.count("ORLEN_WARM held at fire time: youtube"), 1);
    // The single build is the one from entry() above; a second would mean the fire had replaced a
    // page already in use.
    EXPECT_EQ(builds["hbomax"], 1);
}

// What a page was measured to hold and the memory the system could still give
// lower the level's capacity; the pages kept off screen count as memory the
// pool could give back, so they are not evicted by their own weight.
TEST_F(PoolTest, MeasuredPagesAndAvailableMemoryBoundTheCapacity) {
    conditions.physicalGiB = 32;  // balanced: 3
    active = false;
    conditions.availableMB = 200;
    measured = 125;
    // One recorded use gives the pass a candidate, so the skip below is due to memory and not to
    // an empty list of likely channels.
    ChannelUsage::record("peacock", clock->wall(), *defaults);
    pool->scheduleWarm(1);
    runScheduled(1);
    // Half the available memory may be spent: 200 / 2 = 100 MB, less than one page of 125 MB,
    // hence 0 although the balanced level would allow 3.
    EXPECT_EQ(log.count("ORLEN_WARM skipped: capacity 0 (memory: 200 MB available, 125 MB a page)"), 1);
    EXPECT_TRUE(scheduled.empty());

    double t = clock->wall();
    for (auto [id, n] : std::vector<std::pair<const char*, int>>{{"netflix", 3}, {"hbomax", 2}, {"youtube", 1}})
        for (int i = 0; i < n; ++i) ChannelUsage::record(id, t, *defaults);
    conditions.availableMB = 500;  // half of it holds two such pages
    pool->scheduleWarm(1);
    runScheduled(1);
    // Memory now allows 250 / 125 = 2 pages, so youtube, third by use, gets no fire.
    EXPECT_EQ(delays(), (std::vector<double>{0, 1.5}));
    auto fires = std::move(scheduled);
    scheduled.clear();
    for (auto& f : fires) f.second();
    EXPECT_EQ(pool->summary(), "hbomax(warm),netflix(warm)");
    conditions.availableMB = 250;  // what the two took
    // The two hidden pages count as 2 × 125 = 250 MB that could be given back. With the 250 MB
    // available that makes 500, and half of it holds two pages again. Counting only what is
    // available would give 1 and evict a page for the memory it took itself.
    EXPECT_EQ(pool->capacity(), 2);

    // Pages measured heavier: the less likely one goes. A pass that finds no
    // page running keeps the last figure.
    measured = 400;
    // The sum is now 10 + 2 × 400 = 810 MB; half of it, 405, holds one page of 400. Netflix has 3
    // uses against hbomax's 2 and keeps the place.
    conditions.availableMB = 10;
    pool->scheduleWarm(1);
    runScheduled(1);
    EXPECT_EQ(pool->summary(), "netflix(warm)");
    EXPECT_EQ(log.count("ORLEN_WARM evicted hbomax"), 1);
    measured = std::nullopt;
    pool->scheduleWarm(1);
    runScheduled(1);
    // The figure must outlive the missing measurement, or the limit would vanish whenever no page
    // happens to be running.
    EXPECT_EQ(pool->perPageMegabytes(), 400);
    EXPECT_EQ(pool->summary(), "netflix(warm)");
}

TEST_F(PoolTest, WatchingHoldsWarmingAndItsEndSchedulesAPass) {
    // Watching is off from the start, so this call changes nothing and must not count as the end
    // of watching.
    pool->setWatching(false);
    EXPECT_TRUE(std::none_of(scheduled.begin(), scheduled.end(), [](auto& s) { return s.first == 2; }))
        << "false after false schedules nothing";
    pool->setWatching(true);
    // Whatever the calls so far scheduled is cleared, so that the one pass run below is the one
    // asked for here.
    scheduled.clear();
    pool->scheduleWarm(2);
    runScheduled(2);
    // A pass that falls due while something plays is given up, not postponed. The pass that makes
    // up for it is the one scheduled when watching ends.
    EXPECT_EQ(log.count("ORLEN_WARM skipped: watching"), 1);
    pool->setWatching(false);
    EXPECT_EQ(std::count_if(scheduled.begin(), scheduled.end(), [](auto& s) { return s.first == 2; }), 1);
}

TEST_F(PoolTest, AdaptsToFrontWatchingAndIdleTime) {
    EXPECT_EQ(pool->effectiveLevel(), WarmLevel::media);
    pool->reconsider();
    // The first reconsider applies the level even though nothing has changed since the pool was
    // made; the second finds the same level applied and stays silent.
    EXPECT_EQ(log.count("ORLEN_WARM adapt -> media (adapts=yes front=yes watching=no idle=0s)"), 1);
    pool->reconsider();
    EXPECT_EQ(log.countContaining("ORLEN_WARM adapt"), 1) << "an unchanged level applies nothing";
    EXPECT_EQ(pool->capacity(), 6);
    conditions.visibleChannels = 0;
    // With no channel on the home screen the capacity at the media level still does not fall below
    // 1.
    EXPECT_EQ(pool->capacity(), 1);
    active = false;
    pool->setWatching(true);
    EXPECT_EQ(pool->effectiveLevel(), WarmLevel::balanced);
    pool->setWatching(false);
    // The idle limit is 10 minutes unless the preference says otherwise, and reaching it is
    // enough: exactly 600 s already gives light.
    clock->advance(600);
    EXPECT_EQ(pool->effectiveLevel(), WarmLevel::light);
    pool->reconsider();
    EXPECT_EQ(log.count("ORLEN_WARM adapt -> light (adapts=yes front=no watching=no idle=600s)"), 1);
    // The limit is read anew at each question. With 15 minutes, or 900 s, the same 600 s of idle
    // time are balanced again.
    defaults->set("orlen.warmAutoIdleMinutes", 15);
    EXPECT_EQ(pool->effectiveLevel(), WarmLevel::balanced);

    defaults->set("orlen.warmAuto", false);
    // With automatic adaptation off the stored level holds as it is. The application is still in
    // the background and idle for 600 s here, and media applies nevertheless.
    pool->setStoredLevel(WarmLevel::media);
    EXPECT_EQ(defaults->string("orlen.warmLevel"), "media");
    EXPECT_EQ(pool->effectiveLevel(), WarmLevel::media);
    // Choosing a level by hand brings a warm pass after half a second instead of the usual 2 s.
    EXPECT_EQ(scheduled.back().first, 0.5);
}

TEST_F(PoolTest, ReturningHomeForgetsThePageShownAndWarmsTwoSecondsLater) {
    pool->entry(channel("netflix"), state);
    pool->noteShown(channel("netflix"));
    // Showing the page scheduled a 2 s pass of its own. It is cleared so that the delay found at
    // the end can only come from going home.
    scheduled.clear();
    state.home();
    EXPECT_EQ(pool->activeID, "netflix") << "the pool hears of it on the main loop, after home()";
    EXPECT_TRUE(MainQueue::runUntil([&] { return !pool->activeID; }, test::waitCeiling));
    EXPECT_FALSE(pool->activeID);
    EXPECT_EQ(delays(), std::vector<double>{2});
}

TEST_F(PoolTest, PagesOffScreenGiveBackTheirCachesAndTheShownOneKeepsThem) {
    WebKitWebView* youtube = pool->entry(channel("youtube"), state).web.get();
    pool->noteShown(channel("youtube"));
    EXPECT_TRUE(released.empty());
    WebKitWebView* netflix = pool->entry(channel("netflix"), state).web.get();
    pool->noteShown(channel("netflix"));
    // Showing netflix moves youtube off screen, and only the page that left gives back its caches.
    EXPECT_EQ(released, std::vector<WebKitWebView*>{youtube});
    released.clear();
    pool->noteShown(channel("youtube"));
    EXPECT_EQ(released, std::vector<WebKitWebView*>{netflix});
    released.clear();
    state.home();
    EXPECT_TRUE(MainQueue::runUntil([&] { return !pool->activeID; }, test::waitCeiling));
    // The order in which the two pages are released does not matter, so both lists are sorted
    // before they are compared.
    std::sort(released.begin(), released.end());
    std::vector<WebKitWebView*> both{netflix, youtube};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(released, both) << "on the home screen no page is shown";
    EXPECT_EQ(pool->entries.at("netflix").web.get(), netflix) << "kept, not rebuilt";
    EXPECT_EQ(builds["netflix"], 1);
}

TEST_F(PoolTest, WindowActivationIsAnEngagement) {
    active = false;
    clock->advance(600);
    // This applies light first. The later step to media is then a real change of level, and only a
    // change is logged.
    pool->reconsider();
    EXPECT_EQ(pool->effectiveLevel(), WarmLevel::light);
    pool->beginAdapting();
    GtkWidget* window = gtk_window_new();  // made after: watched as well
    active = true;
    // The window is never put on screen; the notification is sent by hand, and whether the
    // application is in front comes from active. That is why active is set before each
    // notification.
    g_object_notify(G_OBJECT(window), "is-active");
    EXPECT_EQ(log.count("ORLEN_WARM adapt -> media (adapts=yes front=yes watching=no idle=0s)"), 1);
    active = false;
    g_object_notify(G_OBJECT(window), "is-active");
    EXPECT_EQ(log.count("ORLEN_WARM adapt -> balanced (adapts=yes front=no watching=no idle=0s)"), 1)
        << "resigning is an engagement too: idle starts again";
    // GTK itself keeps a reference to every toplevel window, so it takes an explicit destroy to
    // end it.
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(PoolTest, FixedPlanExamples) {
    using V = std::vector<std::string>;
    // Marvel and pixar use the sign-in of the active disneyplus and are left out. The others
    // chosen keep their order of likelihood.
    EXPECT_EQ(pool->plan({"marvel", "netflix", "pixar", "hulu", "hbomax"}, "disneyplus", {}),
              (V{"netflix", "hbomax"}));
    // A sign-in is also taken when a page other than the active one holds it, here disneyplus in
    // the third argument. Netflix is active itself, so nothing remains.
    EXPECT_EQ(pool->plan({"marvel", "netflix", "pixar"}, "netflix", {"disneyplus"}), V{});
    // Candidates compete with each other too: marvel and pixar share one sign-in, and the
    // likelier, listed first, gets it.
    EXPECT_EQ(pool->plan({"marvel", "pixar"}, "netflix", {}), V{"marvel"});
}

// Without a painter of its own the rate is written into the Play menu of the
// application's menu bar.
// One application's channel pages: its own preferences, channel objects,
// navigation state and pool, whose pages are bare views that load nothing.
struct PoolSide {
    // The member order below matters: objects is built from *defaults, so defaults has to be
    // declared before it, and the pool comes last so that it is destroyed first.
    explicit PoolSide(const std::string& name) : objects(*defaults, test::freshFolder(name)) {
        // With adaptation off the stored level set below decides alone, and neither idle time nor
        // activation can change the capacity during a test.
        defaults->set("orlen.warmAuto", false);
        ChannelViewPool::Setup setup;
        setup.clock = std::make_shared<ManualClock>(2'000'000'000.0);
        setup.defaults = defaults.get();
        setup.appActive = [] { return true; };
        setup.build = [](const Channel&, ChannelPageCoordinator&) {
            return GObjectRef<WebKitWebView>::adopt(
                WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr))));
        };
        setup.load = [](WebKitWebView*, const std::string&) {};
        setup.release = [](WebKitWebView*) {};
        setup.measure = [] { return std::optional<double>(); };
        // The function is dropped, so no warm pass ever runs and the pages are just those the test
        // asks for.
        setup.after = [](double, std::function<void()>) { return MainQueue::Timer{}; };
        pool = std::make_unique<ChannelViewPool>(objects.services, std::move(setup));
        pool->setStoredLevel(WarmLevel::media);  // as many pages as channels on home
    }
    std::unique_ptr<Defaults> defaults = test::freshDefaults();
    test::AppObjects objects;
    std::unique_ptr<ChannelState> state = std::make_unique<ChannelState>(std::nullopt, *defaults);
    std::unique_ptr<ChannelViewPool> pool;
};

// Two pools in one process, as two application graphs would have them: the
// page each shows, the state each follows, the channels each counts on home
// and what each one's pages report stay their own.
TEST(TwoPools, KeepTheirPagesStatesAndReadingsApart) {
    gtk_init();
    PoolSide a("pool-a"), b("pool-b");
    const Channel netflix = *test::builtinChannel("netflix"), hulu = *test::builtinChannel("hulu");
    {
        ChannelWebView onA(netflix, *a.state, *a.pool);
        WebKitWebView* pageA = onA.show();
        EXPECT_EQ(a.objects.onScreen.page(), pageA);
        EXPECT_EQ(b.objects.onScreen.page(), nullptr) << "nothing is on B's screen";
        ChannelWebView onB(hulu, *b.state, *b.pool);
        WebKitWebView* pageB = onB.show();
        EXPECT_EQ(b.objects.onScreen.page(), pageB);
        EXPECT_EQ(a.objects.onScreen.page(), pageA) << "B's show leaves A's page on screen";
        // PoolSide never calls follow() itself; it is showing a page that makes the pool follow
        // the state the view was given.
        EXPECT_EQ(a.pool->followed(), a.state.get());
        EXPECT_EQ(b.pool->followed(), b.state.get());

        // A page's rate reaches its own application's Play menu only.
        onA.coordinator()->receive({{"action", "rate"}, {"value", 1.5}}, nullptr);
        EXPECT_TRUE(MainQueue::runUntil([&] { return a.objects.rate.value.get() == 1.5; }, test::waitCeiling));
        // The wait above ends as soon as A has its rate. Draining the loop gives a stray post to B
        // the time to arrive, without which the check for 1.0 could pass too early.
        test::drainMainLoop();
        EXPECT_EQ(b.objects.rate.value.get(), 1.0);
    }

    // Each pool's room is the channels on its own home.
    const auto visible = a.objects.presence.visible();
    // With at least four channels, hiding three leaves one or more, so the expected difference
    // cannot fall under the pool's minimum of 1.
    ASSERT_GE(visible.size(), 4u);
    for (size_t i = 0; i < 3; ++i) a.objects.presence.hide(visible[i].id);
    EXPECT_EQ(a.pool->capacity(), static_cast<int>(visible.size()) - 3);
    EXPECT_EQ(b.pool->capacity(), static_cast<int>(b.objects.presence.visible().size()));
    EXPECT_EQ(b.objects.presence.visible().size(), visible.size());

    // A state that goes is followed no more; the other pool keeps its own.
    b.pool->entries.clear();
    b.state.reset();
    EXPECT_EQ(b.pool->followed(), nullptr);
    EXPECT_EQ(a.pool->followed(), a.state.get());
}

// What a page's message posts reaches the application only while the page's
// coordinator lives: answered after its end, it reaches nothing.
TEST(PageCoordinatorPosts, AMessageWhoseCoordinatorIsGoneReachesNothing) {
    gtk_init();
    auto defaults = test::freshDefaults();
    test::AppObjects objects(*defaults, test::freshFolder("posts"));
    ChannelState state(std::nullopt, *defaults);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    // Both rounds send the same three messages. The first proves that they do reach the
    // application, which gives the silence of the second its meaning.
    for (bool alive : {true, false}) {
        SCOPED_TRACE(alive ? "the coordinator lives" : "the coordinator is gone");
        objects.rate.value = 1.0;
        objects.standIns.watched.clear();
        objects.standIns.inPlaceCalls.clear();
        objects.standIns.inPlace = false;
        auto coordinator = std::make_shared<ChannelPageCoordinator>(state, objects.services);
        coordinator->channel = *test::builtinChannel("netflix");
        coordinator->receive({{"action", "rate"}, {"value", 1.5}}, nullptr);
        coordinator->receive({{"action", "watching"}, {"title", "Harbour Lights"}, {"url", "https://www.netflix.com/watch/1"}},
                             nullptr);
        coordinator->receive({{"action", "fullscreen"}, {"on", true}}, window);
        // The messages have been received, but their effects still wait on the main loop. Ending
        // the coordinator between the two is the case under test; after the drain it would come
        // too late.
        if (!alive) coordinator.reset();
        ASSERT_TRUE(test::drainMainLoop());
        EXPECT_EQ(objects.rate.value.get(), alive ? 1.5 : 1.0);
        EXPECT_EQ(objects.standIns.watched.size(), alive ? 1u : 0u);
        EXPECT_EQ(objects.standIns.inPlaceCalls, alive ? std::vector<std::string>{"enter"} : std::vector<std::string>{});
    }
    gtk_window_destroy(window);
}

TEST(PlaybackRateMenu, PaintsThePlayMenusRateItem) {
    gtk_init();
    GtkApplication* app = gtk_application_new("com.marivone.orlen.ratetest", G_APPLICATION_NON_UNIQUE);
    // GTK accepts a menu bar only once the application is registered, so this comes before
    // gtk_application_set_menubar. Being non-unique, the application does not compete for its name
    // with another running instance.
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
    GMenu* bar = g_menu_new();
    GMenu* play = g_menu_new();
    GMenu* section = g_menu_new();
    g_menu_append(section, "Play/Pause", "app.playPause");
    g_menu_append(section, "Playing at 1x", "app.rate");
    g_menu_append_section(play, nullptr, G_MENU_MODEL(section));
    GMenu* file = g_menu_new();
    // The decoy has a similar label but another action and stands in the first submenu. It shows
    // that the rate item is found by its action, and not by its text or position.
    g_menu_append(file, "Playing at nothing", "app.decoy");
    g_menu_append_submenu(bar, "File", G_MENU_MODEL(file));
    g_menu_append_submenu(bar, "Play", G_MENU_MODEL(play));
    gtk_application_set_menubar(app, G_MENU_MODEL(bar));
    // PlaybackRate is handed no application, so the default one is its only way to this menu bar.
    g_application_set_default(G_APPLICATION(app));

    PlaybackRate rate;
    rate.value = 1.5;
    auto label = [](GMenu* menu, int i) {
        gchar* text = nullptr;
        // The format "s" hands out a copy that the caller has to free. If the attribute is
        // missing, text stays null and the label reads as empty.
        g_menu_model_get_item_attribute(G_MENU_MODEL(menu), i, G_MENU_ATTRIBUTE_LABEL, "s", &text);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    };
    EXPECT_TRUE(MainQueue::runUntil([&] { return label(section, 1) == "Playing at 1.5x"; }, test::waitCeiling)) << label(section, 1);
    // An item in a GMenu cannot be edited in place; a new label means removing it and inserting
    // another. The action and the item count are checked because such an exchange could lose the
    // one or change the other.
    gchar* action = nullptr;
    g_menu_model_get_item_attribute(G_MENU_MODEL(section), 1, G_MENU_ATTRIBUTE_ACTION, "s", &action);
    EXPECT_STREQ(action, "app.rate");
    g_free(action);
    EXPECT_EQ(label(file, 0), "Playing at nothing");
    EXPECT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(section)), 2);

    // The default is cleared before the application is released, so that later tests in this
    // process do not find a dead one. The menus hold their own references to what was appended,
    // and the test drops only its own.
    g_application_set_default(nullptr);
    for (GMenu* m : {section, play, file, bar}) g_object_unref(m);
    g_object_unref(app);
}

}  // namespace
}  // namespace orlen
