#include <gtest/gtest.h>

#include <thread>

#include "Platform/AtomicFile.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailSettings.hpp"
#include "Rail/RailState.hpp"
#include "RailVerify/RailVerify.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using json = nlohmann::json;

namespace {

// A rail over a real preference file and the switches of the given environment, on a time
// line the test moves, with a note of when `hovering` last went off.
struct Rail {
    std::filesystem::path folder = test::freshFolder("rail");
    std::unique_ptr<Defaults> prefs;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    NotificationCenter notifications;
    RailFocus focus;  // the remote's walk in the sidebar, which a pick or a close ends
    std::unique_ptr<RailState> state;
    double hiddenAt = -1;
    sigc::connection watch;

    explicit Rail(const json& stored = json::object(), EnvMap env = {}) {
        if (!stored.empty()) AtomicFile::write(folder / "rail.json", stored.dump());
        prefs = std::make_unique<Defaults>("rail", folder, Defaults::Mode::File);
        state = std::make_unique<RailState>(*prefs, notifications, RailVerify::read(env).state, focus, time);
        watch = state->hovering.willSet.connect([this](const bool& on) {
            if (!on && state->hovering.get()) hiddenAt = now();
        });
    }
    ~Rail() {
        watch.disconnect();
        test::drainMainLoop();  // let queued deliveries of this rail run out
    }
    double now() const { return time->monotonic(); }
    RailState* operator->() { return state.get(); }
    bool floating() { return state->collapsed.get() && state->hovering.get(); }
    // Moves time on until the rail hides (at most `limit` seconds); the moment
    // it did, or -1.
    double waitForHide(double limit = 30) {
        double end = now() + limit;
        while (state->hovering.get() && now() < end) {
            auto due = time->nextDue();
            if (!due) break;
            time->advance(std::min(*due, end - now()));
        }
        return state->hovering.get() ? -1 : hiddenAt;
    }
};

}  // namespace

TEST(RailState, APickInsideAStepPeekFloatsUntilThePeekEnds) {
    Rail rail(json::object(), {{RailVerify::peekVariable, "0.4"}});
    ASSERT_EQ(rail->mode().get(), "home");
    double start = rail.now();
    rail->peek(2);  // the variable shortens it to 0.4 s
    EXPECT_TRUE(rail->hovering.get());
    rail.time->advance(0.2);
    rail->notePick();
    EXPECT_TRUE(rail.floating());
    double hidden = rail.waitForHide();
    ASSERT_GT(hidden, 0) << "never hid";
    EXPECT_NEAR(hidden - start, 0.4 + RailState::hideMargin, 1e-9);
    EXPECT_TRUE(rail->collapsed.get());
}

TEST(RailState, ABurstOfStepsKeepsItOutUntilOnePeekAfterTheLast) {
    Rail rail(json{{RailSettings::sidebarMode.key(), "autohide"}}, {{RailVerify::peekVariable, "0.3"}});
    rail->peek(2);
    rail.time->advance(0.2);
    double last = rail.now();
    rail->peek(2);  // replaces the pending hide
    EXPECT_TRUE(rail.floating());
    double hidden = rail.waitForHide();
    ASSERT_GT(hidden, 0);
    EXPECT_NEAR(hidden - last, 0.3 + RailState::hideMargin, 1e-9);
    // A pointer exit replaces a peek's hide: the newer deadline wins.
    rail->peek(2);
    rail->hover(false, 0.6);
    double exited = rail.now();
    hidden = rail.waitForHide();
    ASSERT_GT(hidden, 0);
    EXPECT_NEAR(hidden - exited, 0.6, 1e-9);
}

TEST(RailState, PicksWithoutARunningPeekCloseAtOnce) {
    Rail rail(json::object(), {{RailVerify::peekVariable, "0.2"}});
    rail->revealForRemote(5);  // a remote reveal with time left does not keep it
    EXPECT_TRUE(rail->hovering.get());
    rail.focus.key = std::string("ch:hbo");
    rail->notePick();
    EXPECT_TRUE(rail->collapsed.get());
    EXPECT_FALSE(rail->hovering.get());
    EXPECT_FALSE(rail.focus.key.get()) << "a pick ends the remote's walk in the sidebar";
    rail->peek(2);
    rail.time->advance(0.3);  // the peek is over
    rail->notePick();
    EXPECT_FALSE(rail->hovering.get());

    Rail pinned(json{{RailSettings::sidebarMode.key(), "always"}});
    pinned->notePick();
    pinned->peek(2);  // pinned: no peeks
    EXPECT_FALSE(pinned->collapsed.get());
    EXPECT_FALSE(pinned->hovering.get());
}

TEST(RailState, PeekingOffRevealsNothing) {
    Rail rail(json{{RailSettings::railPeekOnStep.key(), false}, {RailSettings::sidebarMode.key(), "autohide"}});
    rail->peek(2);
    EXPECT_FALSE(rail->hovering.get());
    EXPECT_TRUE(rail->isHidden());
}

TEST(RailState, NothingHidesItWhileTheRemoteHoldsFocus) {
    Rail rail(json{{RailSettings::sidebarMode.key(), "autohide"}}, {{RailVerify::peekVariable, "0.1"}});
    rail->peek(2);
    rail->holdForRemoteFocus();
    EXPECT_TRUE(rail.floating());  // floating stays floating while held
    rail->revealForRemote(0.1);
    rail->hover(false, 0.05);
    rail.time->advance(0.4);  // the peek, the reveal and the pointer's linger are all over
    EXPECT_TRUE(rail->hovering.get());
    EXPECT_TRUE(rail->remoteFocusHeld().get());

    double released = rail.now();
    rail->releaseRemoteFocus();
    double hidden = rail.waitForHide();
    ASSERT_GT(hidden, 0);
    EXPECT_NEAR(hidden - released, RailState::remoteReleaseLinger, 1e-9);

    // The pointer coming back during the linger keeps it.
    rail->holdForRemoteFocus();
    rail->releaseRemoteFocus();
    rail.time->advance(0.2);
    rail->hover(true, 0.5);
    rail.time->advance(0.7);
    EXPECT_TRUE(rail->hovering.get());
}

TEST(RailState, StoredModeAndItsFallbacks) {
    const char* modeKey = RailSettings::sidebarMode.key();
    const char* pinnedKey = RailSettings::railPinned.key();
    struct Case {
        const char* name;
        json stored;
        const char* mode;
        bool pinned, collapsed;
    } cases[] = {
        {"an unknown mode with the old pinned flag", {{modeKey, "banana"}, {pinnedKey, true}}, "always", true, false},
        {"an unknown mode alone", {{modeKey, "banana"}}, "home", false, false},
        {"nothing stored", json::object(), "home", false, false},
        {"the mode wins over the flag", {{modeKey, "autohide"}, {pinnedKey, true}}, "autohide", false, true},
        {"a flag of another type", {{pinnedKey, "true"}}, "home", false, false},
    };
    for (auto& c : cases) {
        Rail rail(c.stored);
        EXPECT_EQ(rail->mode().get(), c.mode) << c.name;
        EXPECT_EQ(rail->pinned().get(), c.pinned) << c.name;
        EXPECT_EQ(rail->collapsed.get(), c.collapsed) << c.name;
        // The older flag is rewritten to match the mode.
        EXPECT_EQ(rail.prefs->boolean(pinnedKey), c.pinned) << c.name;
    }
}

TEST(RailState, ModeChangeRules) {
    Rail rail;
    rail->setMode("autohide");
    EXPECT_TRUE(rail->isHidden());
    EXPECT_EQ(rail.prefs->string(RailSettings::sidebarMode.key()), std::optional<std::string>("autohide"));
    rail->togglePin();
    EXPECT_EQ(rail->mode().get(), "always");
    EXPECT_TRUE(rail->pinned().get());
    EXPECT_FALSE(rail->collapsed.get());
    EXPECT_EQ(rail.prefs->boolean(RailSettings::railPinned.key()), std::optional<bool>(true));
    rail->togglePin();
    EXPECT_EQ(rail->mode().get(), "home");
    EXPECT_FALSE(rail->pinned().get());
    rail.prefs->synchronize();
    auto disk = json::parse(*AtomicFile::read(rail.folder / "rail.json"));
    EXPECT_EQ(disk[RailSettings::sidebarMode.key()], "home");
    EXPECT_EQ(disk[RailSettings::railPinned.key()], false);
    // Another writer changes the mode: it is re-read.
    rail.prefs->set(RailSettings::sidebarMode.key(), "autohide");
    EXPECT_EQ(rail->mode().get(), "autohide");
    EXPECT_TRUE(rail->collapsed.get());
}

TEST(RailState, TheVerificationModeIsNeverSaved) {
    Rail rail(json{{RailSettings::sidebarMode.key(), "home"}}, {{RailVerify::modeVariable, "autohide"}});
    EXPECT_EQ(rail->mode().get(), "autohide");
    EXPECT_TRUE(rail->collapsed.get());
    rail->togglePin();
    EXPECT_EQ(rail->mode().get(), "always");
    EXPECT_EQ(rail.prefs->string(RailSettings::sidebarMode.key()), std::optional<std::string>("home"));
    // Not re-read on preference changes either.
    rail.prefs->set(RailSettings::sidebarMode.key(), "autohide");
    EXPECT_EQ(rail->mode().get(), "always");

    Rail verbatim(json::object(), {{RailVerify::modeVariable, "banana"}});
    EXPECT_EQ(verbatim->mode().get(), "banana");
    EXPECT_FALSE(verbatim.prefs->has(RailSettings::sidebarMode.key()));
}

TEST(RailVerify, ArmingRules) {
    // Present at all arms the forced state, the mode and the nest style (an
    // empty text included); the peek length only when its whole text is a number.
    struct Row {
        EnvMap env;
        std::optional<std::string> rail, mode, nestStyle;
        std::optional<double> peek;
    };
    const Row rows[] = {
        {{}, {}, {}, {}, {}},
        {{{RailVerify::forcedVariable, ""}, {RailVerify::modeVariable, ""}, {RailVerify::nestStyleVariable, ""}},
         "", "", "", {}},
        {{{RailVerify::forcedVariable, "hover"}, {RailVerify::nestStyleVariable, "chips"}}, "hover", {}, "chips", {}},
        {{{RailVerify::peekVariable, "0.25"}}, {}, {}, {}, 0.25},
        {{{RailVerify::peekVariable, " 0.25"}}, {}, {}, {}, {}},
        {{{RailVerify::peekVariable, "0.25s"}}, {}, {}, {}, {}},
        {{{RailVerify::peekVariable, ""}}, {}, {}, {}, {}},
        {{{"ORLEN_VERIFY_RAILX", "hover"}}, {}, {}, {}, {}},
    };
    for (const auto& row : rows) {
        const auto verify = RailVerify::read(row.env);
        const std::string about = row.env.empty() ? "(none)" : row.env.begin()->first + "=" + row.env.begin()->second;
        EXPECT_EQ(verify.state.rail, row.rail) << about;
        EXPECT_EQ(verify.state.mode, row.mode) << about;
        EXPECT_EQ(verify.nestStyle, row.nestStyle) << about;
        EXPECT_EQ(verify.state.peekSeconds, row.peek) << about;
    }
}

TEST(RailState, ClosedStyleFollowsEveryWriterAtOnce) {
    Rail rail(json{{RailSettings::sidebarMode.key(), "autohide"}});
    EXPECT_TRUE(rail->isHidden());
    rail.prefs->set(RailSettings::railClosedStyle.key(), "strip");
    EXPECT_TRUE(rail->isStrip());  // no turn of the loop needed
    // A writer on another thread: the change reaches the rail on the main loop.
    std::thread([&] { rail.prefs->set(RailSettings::railClosedStyle.key(), "banana"); }).join();
    EXPECT_TRUE(MainQueue::runUntil([&] { return rail->isHidden(); }, test::waitCeiling));
    EXPECT_EQ(rail->closedStyle().get(), "banana");
}

TEST(RailState, AForcedHoverLookIgnoresPicksAndToggles) {
    Rail rail(json::object(), {{RailVerify::forcedVariable, "hover"}, {RailVerify::peekVariable, "0.1"}});
    EXPECT_TRUE(rail.floating());
    EXPECT_FALSE(RemoteRailBridge(*rail.state).toggle(true)) << "the remote opened a forced rail";
    rail->notePick();
    EXPECT_FALSE(rail->remoteToggle(true));
    rail->revealForRemote(1);
    rail->holdForRemoteFocus();
    rail->hover(false, 0);
    rail.time->advance(0.1);
    EXPECT_TRUE(rail.floating());
    EXPECT_FALSE(rail->remoteFocusHeld().get());
    rail->togglePin();  // acts, but saves nothing
    EXPECT_EQ(rail->mode().get(), "always");
    EXPECT_FALSE(rail.prefs->has(RailSettings::sidebarMode.key()));
    EXPECT_FALSE(rail.prefs->has(RailSettings::railPinned.key()));

    Rail peeking(json::object(), {{RailVerify::forcedVariable, "hover"}, {RailVerify::peekVariable, "0.1"}});
    peeking->peek(2);  // the end of a step peek still hides it
    EXPECT_GT(peeking.waitForHide(), 0);

    Rail strip(json::object(), {{RailVerify::forcedVariable, "strip"}});
    EXPECT_TRUE(strip->collapsed.get());
    EXPECT_FALSE(strip->hovering.get());
    Rail pinned(json{{RailSettings::sidebarMode.key(), "autohide"}}, {{RailVerify::forcedVariable, "pinned"}});
    EXPECT_TRUE(pinned->pinned().get());
    EXPECT_TRUE(pinned->collapsed.get());  // autohide still collapses a forced rail
}

TEST(RailState, RemoteToggleFloatsThenCloses) {
    Rail rail(json{{RailSettings::sidebarMode.key(), "autohide"}});
    RemoteRailBridge bridge(*rail.state);
    rail.focus.key = std::string("ch:hbo");
    EXPECT_TRUE(bridge.toggle(true));
    EXPECT_TRUE(rail.floating());
    EXPECT_TRUE(rail->remoteFocusHeld().get());
    EXPECT_FALSE(rail->remoteToggle(true));
    EXPECT_TRUE(rail->collapsed.get());
    EXPECT_FALSE(rail->hovering.get());
    EXPECT_FALSE(rail->remoteFocusHeld().get());
    EXPECT_FALSE(rail.focus.key.get());
    // Off a channel it opens in its place.
    EXPECT_TRUE(rail->remoteToggle(false));
    EXPECT_FALSE(rail->collapsed.get());

    Rail pinned(json{{RailSettings::sidebarMode.key(), "always"}});
    pinned->close();
    EXPECT_TRUE(pinned->remoteToggle(true));  // pinned: opens in its place, not floating
    EXPECT_FALSE(pinned->collapsed.get());
    EXPECT_FALSE(pinned->hovering.get());
}

// The focus walk reaches the wide sidebar only while one is attached.
TEST(RailState, TheRemoteWalksOnlyAnAttachedSidebar) {
    Rail rail;
    RemoteRailBridge bridge(*rail.state);
    struct Sidebar : RemoteRailSidebar {
        std::vector<std::string> keys;
        bool isFocused() override { return true; }
        bool enter() override { return true; }
        void exit() override { keys.push_back("exit"); }
        bool key(const std::string& k) override {
            keys.push_back(k);
            return true;
        }
        std::optional<std::string> focusedTitle() override { return "HBO"; }
    } sidebar;
    auto walk = [&] {
        return std::vector<bool>{bridge.isFocused(), bridge.enter(), bridge.key("Down"), bridge.focusedTitle().has_value()};
    };
    EXPECT_EQ(walk(), std::vector<bool>(4, false));
    bridge.attach(sidebar);
    EXPECT_EQ(walk(), std::vector<bool>(4, true));
    bridge.exit();
    Sidebar other;
    bridge.detach(other);  // only the attached sidebar can detach itself
    EXPECT_TRUE(bridge.sidebarAvailable());
    bridge.detach(sidebar);
    EXPECT_EQ(walk(), std::vector<bool>(4, false));
    EXPECT_EQ(sidebar.keys, (std::vector<std::string>{"Down", "exit"}));
}

TEST(RailState, TheRemoteHomeVerbRevealsTheRail) {
    Rail rail(json{{RailSettings::sidebarMode.key(), "autohide"}});
    rail.notifications.post(RailState::remoteWants);
    EXPECT_TRUE(MainQueue::runUntil([&] { return rail->hovering.get(); }, test::waitCeiling));
    EXPECT_FALSE(rail->collapsed.get());
    rail.state.reset();
    rail.notifications.post(RailState::remoteWants);  // nobody left to reveal
    EXPECT_TRUE(test::drainMainLoop());
}
