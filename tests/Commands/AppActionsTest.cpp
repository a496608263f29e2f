// The app-wide actions on real state objects: the channel step ring over home,
// the visible channels and the household's libraries, the two cursor actions,
// library play or pause, the steps the key router is handed.
#include <gtest/gtest.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "Commands/AppActions.hpp"
#include "CommandsFixture.hpp"

namespace orlen {
namespace {

class AppActionsTest : public ::testing::Test, public test::CommandsFixture {
protected:
    AppActions::Owners owners() {
        AppActions::Owners o;
        o.notBuilt = [this](const std::string& owner) { absent.push_back(owner); };
        o.log = [this](const std::string& line) { logged.push_back(line); };
        o.toggleFullScreen = [this] { ++fullScreenToggles; };
        return o;
    }
    // Where the user is: "home", a channel id, or "lib:<source>".
    std::string where() {
        if (!channels.showingChannels.get()) return "lib:" + shell.selectedPeer.get().value_or("-");
        return channels.active.get() ? channels.active.get()->id : "home";
    }
    void household() {
        shell.model.setCloudPeerNames({"Dropbox"});
        shell.applyMesh({{"Dropbox", "http://127.0.0.1:9/", {}}, {"Den Mac", "http://127.0.0.1:8/", {}}}, {});
    }
    std::vector<std::string> absent, logged;
    int fullScreenToggles = 0;
    AppActions actions{channels, objects.presence, rail, shell, owners()};
};

TEST_F(AppActionsTest, StepRingWalksHomeChannelsThenFamilyAndCloudSources) {
    keepVisible(3);
    auto ids = visibleIDs();
    ASSERT_EQ(ids.size(), 3u);
    household();
    struct Step {
        int delta;
        std::string to;
    };
    // From home: the three channels, the household Mac, the cloud source, home;
    // back from home is the last source.
    const std::vector<Step> steps = {
        {+1, ids[0]}, {+1, ids[1]}, {+1, ids[2]}, {+1, "lib:Den Mac"}, {+1, "lib:Dropbox"},
        {+1, "home"}, {-1, "lib:Dropbox"}, {-1, "lib:Den Mac"}, {-1, ids[2]},
    };
    for (const auto& s : steps) {
        rail.hovering = false;
        actions.perform(s.delta > 0 ? ShortcutAction::nextChannel : ShortcutAction::previousChannel);
        EXPECT_EQ(where(), s.to);
        EXPECT_TRUE(rail.hovering.get()) << "every step peeks the sidebar";
        if (s.to == ids[0]) { EXPECT_EQ(channels.cursor.get(), ids[0]); }
    }
    railTime->advance(AppActions::stepPeekSeconds + 0.1);
    EXPECT_FALSE(rail.hovering.get()) << "the peek lasts two seconds";
}

TEST_F(AppActionsTest, StepRingEdgeCases) {
    keepVisible(3);
    auto ids = visibleIDs();
    // Without library sources stepping back from home opens the last channel,
    // and the ring closes on home.
    actions.perform(ShortcutAction::previousChannel);
    EXPECT_EQ(where(), ids[2]);
    actions.perform(ShortcutAction::nextChannel);
    EXPECT_EQ(where(), "home");
    EXPECT_EQ(channels.cursor.get(), std::nullopt);

    // In the library with no source chosen the position is the first source.
    household();
    channels.showingChannels = false;
    shell.selectedPeer = std::nullopt;
    actions.perform(ShortcutAction::nextChannel);
    EXPECT_EQ(where(), "lib:Dropbox");
    shell.selectedPeer = std::nullopt;
    actions.perform(ShortcutAction::previousChannel);
    EXPECT_EQ(where(), ids[2]);

    // An active channel hidden from home counts as home.
    auto hiddenChannel = objects.presence.visible()[1];
    channels.open(hiddenChannel);
    objects.presence.hide(hiddenChannel.id);
    actions.perform(ShortcutAction::nextChannel);
    EXPECT_EQ(where(), objects.presence.visible()[0].id);
}

TEST_F(AppActionsTest, EmptyRingChangesNothingAndDoesNotPeek) {
    keepVisible(0);
    ASSERT_TRUE(objects.presence.visible().empty());
    channels.showingChannels = true;
    for (auto action : {ShortcutAction::nextChannel, ShortcutAction::previousChannel}) actions.perform(action);
    EXPECT_EQ(where(), "home");
    EXPECT_FALSE(rail.hovering.get());
}

TEST_F(AppActionsTest, CursorActions) {
    keepVisible(3);
    auto ids = visibleIDs();
    // Into the channels: a playing channel closes, the cursor lands on the
    // first tile; a second press keeps it where it is.
    channels.open(objects.presence.visible()[2]);
    actions.perform(ShortcutAction::focusChannels);
    EXPECT_EQ(where(), "home");
    EXPECT_EQ(channels.cursor.get(), ids[0]);
    channels.cursor = ids[1];
    actions.perform(ShortcutAction::focusChannels);
    EXPECT_EQ(channels.cursor.get(), ids[1]);

    // Back to the sidebar: an open sidebar only loses the cursor; a collapsed
    // one opens too.
    rail.collapsed = false;
    actions.perform(ShortcutAction::focusSidebar);
    EXPECT_EQ(channels.cursor.get(), std::nullopt);
    EXPECT_FALSE(rail.collapsed.get());
    channels.cursor = ids[0];
    rail.collapsed = true;
    rail.hovering = true;
    actions.perform(ShortcutAction::focusSidebar);
    EXPECT_EQ(channels.cursor.get(), std::nullopt);
    EXPECT_FALSE(rail.collapsed.get());
    EXPECT_FALSE(rail.hovering.get());
}

TEST_F(AppActionsTest, TheKeyPathsHandlersPerformTheActionsAndTheGridKeys) {
    keepVisible(4);
    actions.perform(ShortcutAction::library);
    EXPECT_FALSE(channels.showingChannels.get());
    actions.perform(ShortcutAction::channels);
    EXPECT_EQ(where(), "home");
    actions.perform(ShortcutAction::toggleFullScreen);
    EXPECT_EQ(fullScreenToggles, 1);

    channels.cursor = visibleIDs()[0];
    EXPECT_TRUE(actions.gridKey("Right"));
    EXPECT_EQ(channels.cursor.get(), visibleIDs()[1]);
    EXPECT_FALSE(actions.gridKey("Tab"));

    // The sidebar toggle and the pin.
    rail.hovering = true;
    actions.perform(ShortcutAction::toggleSidebar);
    EXPECT_TRUE(rail.collapsed.get());
    EXPECT_FALSE(rail.hovering.get());

    // Owners this build lacks say so; no page: reload and send-to do nothing.
    actions.perform(ShortcutAction::jump);
    actions.perform(ShortcutAction::bigScreen);
    actions.perform(ShortcutAction::reloadChannel);
    actions.perform(ShortcutAction::sendTo);
    EXPECT_EQ(absent, (std::vector<std::string>{"the jump palette", "television mode"}));
    EXPECT_TRUE(logged.empty());
}

}  // namespace
}  // namespace orlen
