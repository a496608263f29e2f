/*
 * Pins down the main window's decision rules by feeding them plain inputs, mostly from tables with
 * one row per case. Settings from the environment come in as an EnvMap built by the row, so the
 * real process environment plays no part. RootLayout::compute turns one RootInputs into a whole
 * layout, while RootChange first names an action and then applies the sidebar reset to a real
 * RailState. The timed bar runs on a ManualTimeline advanced by hand, so no test sleeps, and the
 * preference stores are opened in memory mode.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "MainWindow/BarReveal.hpp"
#include "Rail/RailSettings.hpp"
#include "Shell/ShellSettings.hpp"
#include "Platform/Timeline.hpp"
#include "MainWindow/ChannelsView.hpp"
#include "MainWindowVerify/MainWindowVerify.hpp"
#include "MainWindow/NavStyle.hpp"
#include "MainWindow/RootLayout.hpp"
#include "MainWindow/RootView.hpp"
#include "MainWindow/SlideFade.hpp"
#include "Platform/Defaults.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "RailVerify/RailVerify.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

TEST(NavStyle, ParseIsExactAndTheVariableWins) {
    struct Row {
        EnvMap env;
        std::optional<std::string> preference;
        NavStyle want;
    };
    // Names match exactly, so "Tabs" and " shelf" fall back to rail just as a missing preference
    // does. The variable's own name is matched whole too: ORLEN_VERIFY_NAVX is not read, and the
    // stored "shelf" stands.
    const Row rows[] = {
        {{}, std::nullopt, NavStyle::rail},
        {{}, "tabs", NavStyle::tabs},
        {{}, "shelf", NavStyle::shelf},
        {{}, "Tabs", NavStyle::rail},
        {{}, "", NavStyle::rail},
        {{}, "rail", NavStyle::rail},
        {{}, " shelf", NavStyle::rail},
        {{{"ORLEN_VERIFY_NAV", "tabs"}}, "shelf", NavStyle::tabs},
        // Set at all, the variable decides, even when it names nothing.
        {{{"ORLEN_VERIFY_NAV", "Tabs"}}, "shelf", NavStyle::rail},
        {{{"ORLEN_VERIFY_NAV", ""}}, "shelf", NavStyle::rail},
        {{{"ORLEN_VERIFY_NAVX", "tabs"}}, "shelf", NavStyle::shelf},
    };
    for (auto& row : rows) {
        EXPECT_EQ(NavStyles::current(MainWindowVerify::read(row.env).nav, row.preference), row.want)
            << (row.preference ? *row.preference : "none") << " / " << row.env.size();
    }
    // The same through a preference store.
    Defaults defaults("nav", test::freshFolder("nav"), Defaults::Mode::Memory);
    defaults.set(ShellSettings::navStyle.key(), "shelf");
    EXPECT_EQ(NavStyles::current(std::nullopt, defaults), NavStyle::shelf);
    // The first argument stands for the variable. An unknown text there still shuts out the stored
    // "shelf" and gives rail, whereas nullopt above let the store decide.
    EXPECT_EQ(NavStyles::current("Tabs", defaults), NavStyle::rail);
    defaults.set(ShellSettings::navStyle.key(), 3);  // another type reads as absent
    EXPECT_EQ(NavStyles::current(std::nullopt, defaults), NavStyle::rail);
}

// One composition reading, with every output the window uses.
struct Want {
    // The rows below fill these members by position. Swapping two of the neighbouring bools would
    // still compile and would silently change what the rows expect.
    bool sidebar, compact, strip, floating, rounded;
    double inset, linger;
    bool hasRail, fullscreen, tabs;
    RootLayout::Surface surface;
};

TEST(RootLayout, Compositions) {
    using S = RootLayout::Surface;
    struct Row {
        const char* name;
        RootInputs in;
        Want want;
    };
    // Sets three inputs and leaves the others at the defaults of RootInputs. The rows count on
    // those defaults meaning rail navigation with the channels showing and nothing hidden,
    // collapsed or hovered.
    auto rail = [](bool fs, bool tv, bool active) {
        RootInputs in;
        in.fullscreen = fs;
        in.television = tv;
        in.hasActive = active;
        return in;
    };
    // Works on a copy of the inputs, so a change made for one row cannot reach another.
    auto with = [](RootInputs in, auto change) {
        change(in);
        return in;
    };
    // Example: full screen with a channel open takes the sidebar out and brings the strip, inset
    // 14 and linger 0.7. Close the channel and the sidebar is back with 0 and 0.5, though the
    // window is still full screen. Television with a channel open reports fullscreen even in a
    // window, but keeps the sidebar beside the strip. An open channel counts only while the
    // channels are showing, as the library row proves.
    const Row rows[] = {
        {"rail, windowed, home", rail(false, false, false),
         {true, false, false, false, false, 0, 0.5, true, false, false, S::channels}},
        {"rail, windowed, channel open", rail(false, false, true),
         {true, false, false, false, false, 0, 0.5, true, false, false, S::channels}},
        {"rail, full screen, channel open: strip, no sidebar", rail(true, false, true),
         {false, false, true, false, true, 14, 0.7, false, true, false, S::channels}},
        {"rail, full screen, channel open, hovering: floating, inset 14, rounded",
         with(rail(true, false, true), [](RootInputs& i) { i.railHovering = true; }),
         {false, false, true, true, true, 14, 0.7, false, true, false, S::channels}},
        {"rail, full screen on home: sidebar stays", rail(true, false, false),
         {true, false, false, false, false, 0, 0.5, true, true, false, S::channels}},
        {"rail, television not full screen, channel open: sidebar stays, strip too", rail(false, true, true),
         {true, false, true, false, true, 14, 0.7, false, true, false, S::channels}},
        {"rail, collapsed hidden: strip, floating on hover without inset",
         with(rail(false, false, false),
              [](RootInputs& i) { i.railHidden = i.railCollapsed = i.railHovering = true; }),
         {false, false, true, true, false, 0, 0.5, false, false, false, S::channels}},
        {"rail, collapsed strip: compact in layout, no hover strip",
         with(rail(false, false, false), [](RootInputs& i) { i.railStrip = i.railCollapsed = true; }),
         {true, true, false, false, false, 0, 0.5, true, false, false, S::channels}},
        {"rail, collapsed strip, hovering: the full sidebar floats over the compact one",
         with(rail(false, false, false),
              [](RootInputs& i) { i.railStrip = i.railCollapsed = i.railHovering = true; }),
         {true, true, false, true, false, 0, 0.5, true, false, false, S::channels}},
        {"rail, open sidebar hovering: nothing floats",
         with(rail(false, false, false), [](RootInputs& i) { i.railHovering = true; }),
         {true, false, false, false, false, 0, 0.5, true, false, false, S::channels}},
        {"rail, library", with(rail(true, false, true), [](RootInputs& i) { i.showingChannels = false; }),
         {true, false, false, false, false, 0, 0.5, true, true, false, S::library}},
        {"tabs, television, channel open: no tab strip",
         with(rail(false, true, true), [](RootInputs& i) { i.nav = NavStyle::tabs; }),
         {false, false, true, false, true, 14, 0.7, false, true, false, S::channels}},
        {"tabs, windowed", with(rail(false, false, true), [](RootInputs& i) { i.nav = NavStyle::tabs; }),
         {false, false, false, false, false, 0, 0.5, false, false, true, S::channels}},
        {"tabs, hidden rail adds no strip",
         with(rail(false, false, false),
              [](RootInputs& i) {
                  // Under rail navigation these flags go with a hover strip. Here they must change
                  // nothing, so the expected values equal those of the plain windowed tabs row.
                  i.nav = NavStyle::tabs;
                  i.railHidden = i.railCollapsed = true;
              }),
         {false, false, false, false, false, 0, 0.5, false, false, true, S::channels}},
        {"shelf, home: the shelf fills the window",
         with(rail(false, false, false), [](RootInputs& i) { i.nav = NavStyle::shelf; }),
         {false, false, false, false, false, 0, 0.5, false, false, false, S::shelfHome}},
        {"shelf, channel open", with(rail(false, false, true), [](RootInputs& i) { i.nav = NavStyle::shelf; }),
         {false, false, false, false, false, 0, 0.5, false, false, false, S::channels}},
        {"shelf, library",
         with(rail(false, false, false),
              [](RootInputs& i) {
                  i.nav = NavStyle::shelf;
                  // With the shelf chosen as well, this is the one row in which the loop below
                  // expects shelfHomeButton to be on.
                  i.showingChannels = false;
              }),
         {false, false, false, false, false, 0, 0.5, false, false, false, S::library}},
    };
    for (auto& row : rows) {
        auto l = RootLayout::compute(row.in);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(l.sidebarInLayout, row.want.sidebar);
        EXPECT_EQ(l.sidebarCompact, row.want.compact);
        EXPECT_EQ(l.hoverStrip, row.want.strip);
        EXPECT_EQ(l.floatingSidebar, row.want.floating);
        EXPECT_EQ(l.floatingRounded, row.want.rounded);
        EXPECT_EQ(l.floatingInset, row.want.inset);
        EXPECT_EQ(l.floatingLinger, row.want.linger);
        EXPECT_EQ(l.orlenHasRail, row.want.hasRail);
        EXPECT_EQ(l.orlenFullscreen, row.want.fullscreen);
        // Has no column in Want: the input must come through unchanged in each composition.
        EXPECT_EQ(l.orlenTelevision, row.in.television);
        EXPECT_EQ(l.tabsShown, row.want.tabs);
        EXPECT_EQ(l.surface, row.want.surface);
        // Worked out from the inputs as well. The button belongs to the shelf's library; on the
        // shelf's home, or with rail or tabs, it must stay off.
        EXPECT_EQ(l.shelfHomeButton, row.in.nav == NavStyle::shelf && !row.in.showingChannels);
    }
}

TEST(RootChange, PickAndReset) {
    using A = RootChange::Action;
    // Two true flags mean a channel is open on both sides of the change, so the pick is only
    // noted. Flags that differ, in either direction, cross between home and a channel and reset
    // the sidebar.
    EXPECT_EQ(RootChange::activeChanged(true, true), A::notePick);
    EXPECT_EQ(RootChange::activeChanged(false, true), A::sidebarReset);
    EXPECT_EQ(RootChange::activeChanged(true, false), A::sidebarReset);
    EXPECT_EQ(RootChange::showingChannelsChanged(true, true), A::none);
    EXPECT_EQ(RootChange::showingChannelsChanged(true, false), A::sidebarReset);
    EXPECT_EQ(RootChange::showingChannelsChanged(false, true), A::sidebarReset);

    // The reset closes the sidebar in "autohide", opens it otherwise, and
    // drops the hover reveal; the forced state blocks it.
    struct Row {
        const char* mode;
        EnvMap env;
        bool collapsedBefore, wantCollapsed, wantHovering;
    };
    // The first three rows start from the opposite of what they expect, so a reset that did
    // nothing would fail them. In the forced row the starting value is not used.
    const Row rows[] = {
        {"autohide", {}, false, true, false},
        {"home", {}, true, false, false},
        {"always", {}, true, false, false},
        {"home", {{"ORLEN_VERIFY_RAIL", "hover"}}, false, true, true},
    };
    for (auto& row : rows) {
        Defaults defaults("rail", test::freshFolder("rail"), Defaults::Mode::Memory);
        defaults.set(RailSettings::sidebarMode.key(), row.mode);
        NotificationCenter notifications;
        RailFocus focus;
        // The store, the notification center and the focus are declared before the rail, so they
        // are destroyed after it.
        RailState rail(defaults, notifications, RailVerify::read(row.env).state, focus, std::make_shared<ManualTimeline>());
        // A forced rail keeps the values it was built with. Writing starting values over them
        // would hide whether true and true really come from the forced state and outlast the
        // reset.
        if (!rail.forced()) {
            rail.collapsed = row.collapsedBefore;
            rail.hovering = true;
        }
        // The timeline is not advanced afterwards, so the reset has to take effect within this
        // call.
        RootChange::sidebarReset(rail);
        EXPECT_EQ(rail.collapsed.get(), row.wantCollapsed) << row.mode;
        EXPECT_EQ(rail.hovering.get(), row.wantHovering) << row.mode;
    }
}

TEST(ChannelsView, Precedence) {
    using S = ChannelsView::Screen;
    struct Row {
        bool active, comingSoon, history;
        S want;
    };
    // All eight combinations are listed: an open channel beats "coming soon", which beats the
    // history, and home is what remains. A failure prints the flags as digits, so 011 means coming
    // soon and history without a channel.
    const Row rows[] = {
        {false, false, false, S::home},     {false, false, true, S::history},
        {false, true, false, S::comingSoon}, {false, true, true, S::comingSoon},
        {true, false, false, S::channel},   {true, true, true, S::channel},
        {true, false, true, S::channel},    {true, true, false, S::channel},
    };
    for (auto& r : rows)
        EXPECT_EQ(ChannelsView::choose(r.active, r.comingSoon, r.history), r.want)
            << r.active << r.comingSoon << r.history;
}

TEST(BarReveal, HidesThreeSecondsAfterTheLastReveal) {
    auto time = std::make_shared<ManualTimeline>(0, 0);
    BarReveal bar(time);
    std::vector<bool> seen;
    bar.changed.connect([&](bool on) { seen.push_back(on); });

    bar.reveal();  // the pointer touched the hot zone
    EXPECT_TRUE(bar.revealed());
    time->advance(2.9);
    EXPECT_TRUE(bar.revealed());
    // 2.9 and 0.1 add up to the full three seconds, and the bar must already be hidden at that
    // moment, not just after it.
    time->advance(0.1);
    EXPECT_FALSE(bar.revealed());

    // Each reveal re-arms the countdown.
    bar.reveal();
    time->advance(2.0);
    bar.reveal();
    // Four seconds after the first reveal but only two after the second. A countdown that was not
    // restarted would have hidden the bar a second ago.
    time->advance(2.0);
    EXPECT_TRUE(bar.revealed());
    time->advance(1.0);
    EXPECT_FALSE(bar.revealed());

    // Resting on the pill keeps it however long; leaving starts a fresh 3 s.
    bar.reveal();
    time->advance(1.0);
    bar.holdWhilePointerIn();
    // The hold cancels the countdown instead of lengthening it, so no hide is waiting that the
    // next 60 seconds could trigger.
    EXPECT_FALSE(bar.hidePending());
    time->advance(60);
    EXPECT_TRUE(bar.revealed());
    bar.reveal();  // the pointer left the row
    time->advance(2.99);
    EXPECT_TRUE(bar.revealed());
    time->advance(0.01);
    EXPECT_FALSE(bar.revealed());
    // The signal reports flips, not calls: five reveals leave only three true entries, because two
    // of them found the bar already shown.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(RootView, WindowRestoreOnlyOnPlainLaunches) {
    struct Row {
        EnvMap env;
        bool want;
    };
    // ORLEN_VERIFY works as a prefix, so ORLEN_VERIFYX counts, but it has to start the name, so
    // XORLEN_VERIFY does not. ORLEN_OPEN_SETTINGS is matched whole and counts even when empty,
    // while ORLEN_OPEN_SETTINGSX is ignored.
    const Row rows[] = {
        {{{"HOME", "/h"}}, true},
        {{{"ORLEN_VERIFY", "1"}}, false},
        {{{"ORLEN_VERIFYX", "1"}}, false},
        {{{"ORLEN_VERIFY_NAV", "tabs"}}, false},
        {{{"ORLEN_OPEN_SETTINGS", ""}}, false},
        {{{"ORLEN_OPEN_ATTENTION", "1"}}, false},
        {{{"ORLEN_OPEN_SETTINGSX", "1"}}, true},
        {{{"ORLEN_PROBE_JUMP", "1"}}, true},
        {{{"XORLEN_VERIFY", "1"}}, true},
    };
    // The failure message reads the first variable of the row, so a row must not have an empty
    // environment.
    for (auto& row : rows)
        EXPECT_EQ(MainWindowVerify::read(row.env).restoresWindow, row.want) << row.env.begin()->first;
}

TEST(SlideFade, SpringSettlesNearItsResponse) {
    // Response 0.28 s, damping 0.86: moving at once, a small overshoot, at rest
    // well within half a second.
    auto curve = SlideFade::curve();
    double settle = curve.settleTime();
    EXPECT_GT(settle, 0.2);
    EXPECT_LT(settle, 0.5);
    EXPECT_EQ(curve.progress(0), 0);
    double peak = 0;
    // Steps of 1 ms over a whole second reach well past the settling time. Damping below 1 makes a
    // spring pass its target; at 0.86 the overshoot is about 0.5 percent, which lies between the
    // two limits checked next.
    for (double t = 0; t < 1; t += 0.001) peak = std::max(peak, curve.progress(t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.01);
    // A spring only creeps towards its target, so the curve has to land on exactly 1 once settled,
    // or the sliding view would rest slightly off its place.
    EXPECT_EQ(curve.progress(settle), 1);
    // Half of the response time: most of the way must already be covered by then.
    EXPECT_GT(curve.progress(0.14), 0.7);
}

}  // namespace
}  // namespace orlen
