// The main window's dispatch over the application's real states (channels,
// sidebar, view pool, preferences) on a time line of the test's own: each
// short hook at its moment, the unknown id that does nothing, every channel
// in turn with the presence report, and the warm-pool check's report, which
// is appended only to an open-times file that is there and never through a
// link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <gtkmm/box.h>

#include "../Mesh/MeshFixture.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/ChannelUsage.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "Platform/AppendFile.hpp"
#include "Platform/AtomicFile.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/FullScreenCheck.hpp"
#include "WindowChecks/MainWindowHooks.hpp"
#include "WindowChecks/NamingCheck.hpp"
#include "WindowChecks/SidebarFlipProbe.hpp"
#include "WindowChecks/SidebarRender.hpp"
#include "support/QuietPool.hpp"
#include "support/AppObjects.hpp"
#include "support/BuiltinChannel.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

// Runs the main window's hooks against a clock that moves when the test advances it, so waits of
// over a minute pass at once. Each case builds a Dispatch from an environment, calls dispatch() to
// schedule the hooks, then advances the clock and looks at the active channel, the recorded host
// calls or a report file. Advances add up: the moment that counts is the sum since dispatch(). The
// fixture's objects share one set of defaults, so a value stored by the test or by one part is
// seen by the others.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Stands in for the window and notes each request by name, in order, so a test can check both what
// was asked for and when.
struct Calls : MainWindowHooks::Host, SidebarRender::Host {
    std::vector<std::string> calls;
    void openSettings() override { calls.push_back("settings"); }
    void nextChannel() override { calls.push_back("next"); }
    void showFolderPicker() override { calls.push_back("folder"); }
    std::unique_ptr<RailState> railState() override { return nullptr; }
    // No case here renders the sidebar, so a call is a mistake and the exception makes it show.
    OrlenRail::Parts parts(RailState&) override { throw std::logic_error("no sidebar render here"); }
    void quit() override { calls.push_back("quit"); }
};

// The order of the members matters. They are built from top to bottom and several keep hold of
// earlier ones: defaults comes from household, rail uses defaults, focus and time, and bridge uses
// rail. Destruction runs the other way, so hooks goes before the parts it was given.
struct Dispatch {
    fs::path folder = test::freshFolder("dispatch");
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    test::Household household;
    Defaults& defaults = *household.defaults;
    test::AppObjects objects{defaults, folder};
    NotificationCenter notifications;
    RailFocus focus;
    RailState rail{defaults, notifications, {}, focus, time};
    RemoteRailBridge bridge{rail};
    ChannelState channels{std::nullopt, defaults};
    std::unique_ptr<ChannelViewPool> pool;
    Calls host;
    AccountMenuRecord menu;
    std::vector<std::string> logged;
    EnvMap env;
    std::unique_ptr<VerificationHooks> frame;
    std::unique_ptr<FullScreenCheck> fullScreen;
    std::unique_ptr<NamingCheck> naming;
    std::unique_ptr<SidebarRender> render;
    std::unique_ptr<SidebarFlipProbe> flip;
    std::unique_ptr<MainWindowHooks> hooks;
    Gtk::Box content;
    int attention = 0;

    explicit Dispatch(EnvMap environment) : env(std::move(environment)) {
        // The memory size and channel count are fixed, so the pool's choices do not depend on the
        // computer that runs the test.
        pool = std::make_unique<ChannelViewPool>(
            objects.services, test::quietPoolSetup(defaults, WarmConditions{.physicalGiB = 16, .visibleChannels = 6}));
        // Has to run before the naming check is built below, which dereferences household.mesh.
        household.make(household.setup({}));
        frame = std::make_unique<VerificationHooks>(
            env, time, VerificationHooks::Setup{folder, [this](const std::string& l) { logged.push_back(l); }});
        // The function that finds the window gives null, so the full-screen check has no window to
        // work on in these cases.
        fullScreen = std::make_unique<FullScreenCheck>(
            FullScreenCheck::Parts{*frame, objects.standIns, objects.onScreen, [] { return nullptr; }, {}, {}, {}, {}, {}});
        naming = std::make_unique<NamingCheck>(*household.mesh, *frame, true);
        render = std::make_unique<SidebarRender>(host, menu, std::nullopt);
        flip = std::make_unique<SidebarFlipProbe>(*frame, bridge, std::nullopt, [this] { host.quit(); });
        hooks = std::make_unique<MainWindowHooks>(MainWindowHooks::Parts{
            *frame, env, channels, rail, *pool, defaults, *fullScreen, *naming, *render, *flip, host, nullptr});
    }
    // May be called again on the same fixture; each call schedules from the clock's present time.
    void dispatch() {
        hooks->schedule(content, [this] { ++attention; });
    }
    // Gives the id, or nothing when no channel is open, so both states can be compared in one
    // expression.
    std::optional<std::string> active() const {
        return channels.active.get() ? std::optional(channels.active.get()->id) : std::nullopt;
    }
    fs::path openTimes() const { return frame->reportPath(MainWindowHooks::openTimesTopic); }
};

TEST(MainWindowDispatch, TheShortHooksAtTheirMoments) {
    {
        Dispatch d(EnvMap{{"ORLEN_VERIFY_ROOM", "library"}});
        d.channels.open(*test::builtinChannel("netflix"));
        d.dispatch();
        // Stopping at 1.9 s and then adding 0.1 shows that the hook acts at 2 s and not earlier.
        d.time->advance(1.9);
        EXPECT_EQ(d.active(), "netflix");
        d.time->advance(0.1);
        EXPECT_FALSE(d.channels.showingChannels.get());
        EXPECT_EQ(d.active(), std::nullopt);
    }
    {
        Dispatch d(EnvMap{{"ORLEN_VERIFY_ROOM", "channels"}, {"ORLEN_VERIFY_PEEK", "netflix"}});
        // Starts on the other surface, so that the switch to the channels can be seen.
        d.channels.showingChannels = false;
        d.dispatch();
        d.time->advance(2);
        EXPECT_TRUE(d.channels.showingChannels.get());
        EXPECT_EQ(d.active(), "netflix");  // the surface switch first, then the peek
        EXPECT_TRUE(d.host.calls.empty());
        // Now at 4 s: two seconds after opening its channel, the peek asks the host for the next
        // one.
        d.time->advance(2);
        EXPECT_EQ(d.host.calls, std::vector<std::string>{"next"});
    }
    {
        Dispatch d(EnvMap{{"ORLEN_OPEN_SETTINGS", "1"},
                    {"ORLEN_VERIFY_HISTORY", "1"},
                    {"ORLEN_VERIFY_FOLDERPICKER", "1"},
                    {"ORLEN_OPEN_ATTENTION", "1"},
                    {"ORLEN_VERIFY_CHANNEL", "netflix"},
                    {"ORLEN_VERIFY_PLAY", "1"}});
        d.dispatch();
        // The members another subsystem brings say so at once.
        EXPECT_EQ(d.logged, (std::vector<std::string>{
                                "ORLEN_VERIFY: ORLEN_VERIFY_CHANNEL is set, but its hook is not part of this build",
                                "ORLEN_VERIFY: ORLEN_VERIFY_PLAY is set, but its hook is not part of this build"}));
        d.time->advance(2);
        EXPECT_EQ(d.host.calls, std::vector<std::string>{"settings"});
        EXPECT_TRUE(d.channels.showingHistory.get());
        d.time->advance(1);
        EXPECT_EQ(d.host.calls, (std::vector<std::string>{"settings", "folder"}));
        // 2 + 1 + 8.9 = 11.9 s, just short of the attention hook's moment at 12 s.
        d.time->advance(8.9);
        EXPECT_EQ(d.attention, 0);
        d.time->advance(0.1);
        EXPECT_EQ(d.attention, 1);
        // A second showing schedules everything anew.
        d.dispatch();
        d.time->advance(12);
        // Two and not three: the first dispatch does not fire its hook again, and the second
        // counts its 12 s from its own start.
        EXPECT_EQ(d.attention, 2);
    }
    {
        // An id that names no channel: nothing at all.
        Dispatch d(EnvMap{{"ORLEN_VERIFY_PEEK", "no-such-channel"}});
        d.dispatch();
        d.time->advance(10);
        EXPECT_EQ(d.active(), std::nullopt);
        EXPECT_TRUE(d.host.calls.empty());
        EXPECT_TRUE(d.logged.empty());
    }
}

TEST(MainWindowDispatch, EveryChannelInTurnThenThePresence) {
    Dispatch d(EnvMap{{"ORLEN_VERIFY_CHANNEL", "all"}});
    // Stored before the run so that the presence report has an entry to print.
    d.defaults.set("orlen.channel.signedin.remembered", Defaults::Value{{"a", true}});
    const auto all = d.hooks->catalogue().all;
    // The steps below use the first two channels and subtract 2 from the unsigned size, which
    // would wrap around on a shorter list.
    ASSERT_GT(all.size(), 2u);
    d.dispatch();
    d.time->advance(2);
    EXPECT_EQ(d.active(), all[0]);
    d.time->advance(8);
    EXPECT_EQ(d.active(), all[1]);
    const auto report = d.frame->reportPath(MainWindowHooks::presenceTopic);
    // The channel at index i opens at 2 + 8i seconds and the report follows 8 s after the last
    // one. With three channels that is 2, 10 and 18 s, then the report at 26 s. Two channels have
    // been seen already, so n - 2 steps lead to the last.
    d.time->advance(8.0 * double(all.size() - 2));
    EXPECT_EQ(d.active(), all.back());
    d.time->advance(7.9);
    EXPECT_FALSE(fs::exists(report));
    d.time->advance(0.1);
    EXPECT_EQ(AtomicFile::read(report), "state=done\nremembered=[\"a\": true]\n");
}

TEST(MainWindowDispatch, TheWarmCheckAppendsOnlyToAFileThatIsThere) {
    {
        // No open recorded by 75 s: the old file went at the dispatch, and no report comes.
        Dispatch d(EnvMap{{"ORLEN_VERIFY_WARM", "netflix"}});
        // write() gives back a value when it fails, so success is the absence of one.
        ASSERT_FALSE(AtomicFile::write(d.openTimes(), "an old run\n").has_value());
        d.dispatch();
        EXPECT_FALSE(fs::exists(d.openTimes()));
        d.time->advance(2);
        EXPECT_EQ(d.active(), "netflix");
        // Puts a view into the pool by hand, as no window shows the channel here. Without it the
        // empty pool at 30 s would prove nothing.
        d.pool->entry(*test::builtinChannel("netflix"), d.channels);
        // At 30 s the channel is closed, the pool is emptied and an open of netflix is on record;
        // at 60 s the channel opens again, and 75 s is the moment of the report.
        d.time->advance(28);
        EXPECT_EQ(d.active(), std::nullopt);
        EXPECT_TRUE(d.pool->entries.empty());
        const auto opens = ChannelUsage::store(d.defaults);
        EXPECT_TRUE(std::any_of(opens.begin(), opens.end(), [](const auto& r) { return r.first == "netflix"; }));
        d.time->advance(30);
        EXPECT_EQ(d.active(), "netflix");
        d.time->advance(15);
        EXPECT_FALSE(fs::exists(d.openTimes()));
    }
    {
        Dispatch d(EnvMap{{"ORLEN_VERIFY_WARM", "netflix"}});
        d.dispatch();
        d.time->advance(2);
        // Written after the dispatch, which removes an existing file at this path. It plays the
        // part of an open recorded during the run and lets the report be appended.
        ASSERT_TRUE(AppendFile::append(d.openTimes(), "ORLEN_OPEN netflix ms=900 warm=false complete_on_show=true\n"));
        d.time->advance(73);
        EXPECT_EQ(AtomicFile::read(d.openTimes()),
                  "ORLEN_OPEN netflix ms=900 warm=false complete_on_show=true\npool=" + d.pool->summary() +
                      "\nstate=done\n");
    }
    {
        // A link planted at the open-times path is not written through.
        Dispatch d(EnvMap{{"ORLEN_VERIFY_WARM", "netflix"}});
        d.dispatch();
        const fs::path victim = d.folder / "victim.txt";
        ASSERT_FALSE(AtomicFile::write(victim, "keep").has_value());
        // The link too has to come after the dispatch, or it would be gone before the report's
        // moment at 75 s.
        fs::create_symlink(victim, d.openTimes());
        d.time->advance(75);
        EXPECT_EQ(AtomicFile::read(victim), "keep");
    }
}

}  // namespace
}  // namespace orlen
