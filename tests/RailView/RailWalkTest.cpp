// The remote's walk through the wide sidebar's real rows, the sidebar filling
// and emptying the bridge as it comes and goes, the library and history rows
// the walk and the pointer share, and the nesting styles under a hub.
#include <fstream>

#include <gtest/gtest.h>

#include "MediaShell/Pluralize.hpp"
#include "Rail/RailSettings.hpp"
#include "RailFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

// The tests change the state that a RailFixture holds, let the sidebar settle, and then read its
// rows back by key. Keys carry a prefix for their kind, such as "ch:", "recent:", "peer:" or
// "cloud:", and the same keys name rows in the walk, in clicks and in menus. The walk itself goes
// through the bridge: enter() takes the focus hold and puts the focus on the first row, Down moves
// it, and Return acts on the row and releases the hold. The bridge works through hooks that the
// sidebar on screen fills, so several tests count the filled hooks as widgets come and go.
ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::RailFixture;

namespace {

// The list is a snapshot in walking order, so a test has to take it again after it changes the
// rows.
std::vector<std::string> walkKeys(OrlenRail& rail) {
    std::vector<std::string> out;
    for (auto& r : rail.focusRows()) out.push_back(r.key);
    return out;
}

// The rows before the first row of another section than TV.
std::vector<std::string> tvKeys(OrlenRail& rail) {
    std::vector<std::string> out;
    for (auto& k : walkKeys(rail)) {
        // The key is stored before the check, so "row:Add a service" closes the list and is part
        // of it. If that row is absent, the whole walk comes back.
        out.push_back(k);
        if (k == "row:Add a service") break;
    }
    return out;
}

// Entry ids are the peer's name and an index, so library("Kitchen", 2) holds Kitchen0 and
// Kitchen1. With 0 items the peer has no entries but is still passed as a library that is up,
// which is not the same as being offline.
PeerLibrary library(const std::string& peer, int items) {
    PeerLibrary lib{peer, "http://127.0.0.1:9/" + peer, {}};
    for (int i = 0; i < items; ++i) lib.entries.push_back(MeshEntry{peer + std::to_string(i), "Film " + std::to_string(i), "video"});
    return lib;
}

TEST(RailWalk, EnterDownReturnOpensTheSecondRowAndReleasesTheHold) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    RailFixture f;
    auto& bridge = *f.bridge;
    EXPECT_EQ(bridge.hooks().filled(), 5);
    const auto keys = walkKeys(*f.rail);
    ASSERT_GE(keys.size(), 2u);
    // Both rows must be channels, since the end of the test compares the second key with the id of
    // the channel that Return opened.
    ASSERT_TRUE(keys[0].starts_with("ch:") && keys[1].starts_with("ch:"));

    ASSERT_TRUE(bridge.enter());
    EXPECT_TRUE(f.railState->remoteFocusHeld().get());
    EXPECT_EQ(f.focus.key.get(), keys[0]);
    EXPECT_TRUE(bridge.isFocused());
    EXPECT_EQ(bridge.focusedTitle(), "in " + f.rail->rowTitle(keys[0]));
    EXPECT_TRUE(bridge.key("Down"));
    EXPECT_EQ(f.focus.key.get(), keys[1]);
    // Left is not taken by the walk and leaves the focus alone, so the Return below still opens
    // the second row.
    EXPECT_FALSE(bridge.key("Left"));
    EXPECT_TRUE(bridge.key("Return"));
    ASSERT_TRUE(f.channels->active.get());
    EXPECT_EQ("ch:" + f.channels->active.get()->id, keys[1]);
    EXPECT_FALSE(f.focus.key.get());
    EXPECT_FALSE(bridge.isFocused());
    EXPECT_FALSE(f.railState->remoteFocusHeld().get());
}

TEST(RailWalk, CollapsedSectionsAreSkippedButComingSoonStays) {
    RailFixture f;
    f.watch(2);
    f.shell.applyMesh({library("Kitchen", 2)}, {});
    f.settle();
    // toggleSection takes the title a header shows, not the section key, hence the lookup. Coming
    // soon is left untoggled; the history and the Kitchen library are there so that other sections
    // have rows to lose.
    for (auto& key : f.rail->sectionOrder())
        if (key != "comingsoon") f.rail->toggleSection(RailRules::sectionTitle(key));
    f.settle();
    EXPECT_EQ(walkKeys(*f.rail), std::vector<std::string>{"row:Coming soon"});
    ASSERT_TRUE(f.bridge->enter());
    EXPECT_EQ(f.focus.key.get(), "row:Coming soon");
    EXPECT_TRUE(f.bridge->key("Return"));
    EXPECT_TRUE(f.channels->showingComingSoon.get());
    EXPECT_FALSE(f.railState->remoteFocusHeld().get());
}

// The walk follows the drawn rows, and what changes them reaches it.
TEST(RailWalk, TheWalkFollowsTheRowsDrawnAndTheirChanges) {
    RailFixture f;
    f.watch(3);
    f.shell.model.setCloudPeerNames({"Dropbox"});
    f.shell.applyMesh({library("Kitchen", 1)}, {"Dropbox"});
    f.settle();
    auto drawn = f.rail->rowKeys();
    drawn.erase(drawn.begin());  // Home is not walked
    // Comparing whole lists checks the order too, so Down follows what the eye sees.
    EXPECT_EQ(walkKeys(*f.rail), drawn);

    ASSERT_TRUE(f.bridge->enter());
    // History noted while the walk stands on the first row: offered, focus kept.
    const auto before = f.focus.rows().size();
    // watch(4) follows watch(3), and the offer must grow by exactly one: rows already offered are
    // not offered a second time.
    f.watch(4);
    f.settle();
    EXPECT_EQ(f.focus.rows().size(), before + 1);
    EXPECT_EQ(f.focus.key.get(), walkKeys(*f.rail).front());
    // Collapsing TV takes its rows out of the offer at once; the focus lands nearby.
    const std::string firstTV = walkKeys(*f.rail).front();
    f.rail->toggleSection(RailRules::sectionTitle("tv"));
    f.settle();
    // This reads the rows the focus holds, not the sidebar's own list, because Down moves through
    // these. The first TV row and the section's last row must both be gone.
    for (auto& r : f.focus.rows()) {
        EXPECT_NE(r.key, firstTV);
        EXPECT_NE(r.key, "row:Add a service");
    }
    // The focused row has just vanished, so the focus must move to another row and not simply
    // become empty.
    EXPECT_TRUE(f.focus.key.get());
    EXPECT_NE(f.focus.key.get(), firstTV);
}

TEST(RailWalk, ReturnOnHistoryAndCloudRowsDoesWhatTheirClickDoes) {
    RailFixture f;
    f.watch(1);
    f.shell.model.setCloudPeerNames({"Dropbox"});
    f.shell.applyMesh({library("Dropbox", 2)}, {});
    // The mode starts at music so that the cloud row's switch to all can be seen at the end.
    f.shell.mode = LibraryViewModel::Mode::music;
    f.settle();
    // Entering lands on the first row, so the number of Down presses equals the target's index: a
    // row at index 2 takes two. The keys are read on each call because the step before may have
    // changed the rows.
    auto walkTo = [&](const std::string& prefix) {
        auto keys = walkKeys(*f.rail);
        auto at = std::find_if(keys.begin(), keys.end(), [&](auto& k) { return k.starts_with(prefix); });
        EXPECT_NE(at, keys.end()) << prefix;
        EXPECT_TRUE(f.bridge->enter());
        for (auto i = keys.begin(); i != at; ++i) EXPECT_TRUE(f.bridge->key("Down"));
        EXPECT_EQ(f.focus.key.get(), *at);
        EXPECT_TRUE(f.bridge->key("Return"));
        EXPECT_FALSE(f.railState->remoteFocusHeld().get());
    };
    walkTo("recent:");
    ASSERT_TRUE(f.channels->active.get());
    EXPECT_EQ(f.channels->active.get()->id, f.presence->visible().front().id);
    // A history row does more than open its channel: it also leaves the address of the watched
    // page pending for it.
    EXPECT_EQ(f.channels->pendingURL.get(), "https://example.test/watch/0");

    walkTo("cloud:");
    EXPECT_FALSE(f.channels->showingChannels.get());
    EXPECT_EQ(f.shell.selectedPeer.get(), "Dropbox");
    EXPECT_EQ(f.shell.mode.get(), LibraryViewModel::Mode::all);
}

TEST(RailWalk, LeavingTheScreenEmptiesOnlyTheHooksTheSidebarHolds) {
    RailFixture f;
    ASSERT_TRUE(f.bridge->enter());
    // Off screen: five empty hooks and no focus, while the sidebar command still works.
    f.rail->set_visible(false);
    // The hooks follow whether the sidebar is mapped, so the test waits for the unmapping before
    // it counts them.
    EXPECT_TRUE(MainQueue::runUntil([&] { return !f.rail->get_mapped(); }, test::waitCeiling));
    EXPECT_EQ(f.bridge->hooks().filled(), 0);
    EXPECT_FALSE(f.focus.key.get());
    EXPECT_FALSE(f.bridge->enter());
    f.railState->close();
    EXPECT_TRUE(f.bridge->toggle(false));
    f.rail->set_visible(true);
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.rail->get_mapped(); }, test::waitCeiling));
    EXPECT_EQ(f.bridge->hooks().filled(), 5);

    // "Show Sidebar" during a hover reveal: the docked sidebar comes on screen
    // while the floating one is still there, then the floating one leaves.
    OrlenRail::Parts parts{f.shell,  *f.channels,  *f.railState, *f.presence,         f.icons,
                           *f.recent, f.focus,      *f.shortcuts, *f.prefs, f.settingsRequest};
    // Both sidebars share one bridge, so they compete for the same set of hooks.
    parts.bridge = f.bridge.get();
    Gtk::Window docked;
    auto* second = Gtk::make_managed<OrlenRail>(parts, OrlenRail::Chrome{}, Palette::dark());
    docked.set_child(*second);
    docked.present();
    EXPECT_TRUE(MainQueue::runUntil([&] { return second->get_mapped(); }, test::waitCeiling));
    // The sidebar that came on screen last takes the hooks over, even though the first one is
    // still mapped.
    EXPECT_TRUE(f.bridge->armedBy(second));
    f.rail->set_visible(false);
    EXPECT_TRUE(MainQueue::runUntil([&] { return !f.rail->get_mapped(); }, test::waitCeiling));
    // The first sidebar no longer holds the hooks when it leaves, so its leaving must not empty
    // them. If it cleared them regardless, the docked sidebar would be on screen with a dead
    // remote.
    EXPECT_EQ(f.bridge->hooks().filled(), 5);
    EXPECT_TRUE(f.bridge->enter());
    EXPECT_TRUE(f.focus.key.get());
    // The second sidebar is a managed widget that lives through its window, so its pointer must
    // not be used after this call. As it does hold the hooks, its end empties them.
    docked.unset_child();
    docked.destroy();
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(f.bridge->hooks().filled(), 0);
}

TEST(RailWalk, AHookKeptPastTheSidebarAnswersEmpty) {
    RemoteRailHooks kept;
    // The fixture sits behind a pointer so that it can be destroyed in the middle of the test
    // while the copied hooks live on.
    std::unique_ptr<RailFixture> f = std::make_unique<RailFixture>();
    kept = f->bridge->hooks();
    ASSERT_EQ(kept.filled(), 5);
    ASSERT_TRUE(kept.enter());
    // The focus key is read through the fixture, so this comparison has to come before the reset.
    EXPECT_EQ(kept.focusedTitle(), "in " + f->rail->rowTitle(*f->focus.key.get()));
    // The sidebar and everything it walked go away; the copies stay.
    f.reset();
    EXPECT_FALSE(kept.enter());
    EXPECT_FALSE(kept.isFocused());
    EXPECT_FALSE(kept.key("Down"));
    EXPECT_FALSE(kept.key("Return"));
    EXPECT_FALSE(kept.focusedTitle());
    // exit() gives no answer to compare; the check is that calling it after the sidebar is gone
    // does no harm.
    kept.exit();
}

TEST(LibraryRows, CountsListingAndTheOfflineLook) {
    RailFixture f;
    f.shell.model.setCloudPeerNames({"Dropbox"});
    // Kitchen and Study are up, one of them with nothing in it, while Dropbox and Attic are
    // offline. That gives "1 item", "0 items" and "offline", and leaves Dropbox to show "listing"
    // for as long as it scans.
    f.shell.applyMesh({library("Kitchen", 1), library("Study", 0)}, {"Dropbox", "Attic"});
    f.dropboxScanning = true;
    // The scanning flag is set first and the signal sent after it, so whoever hears the signal
    // reads the new value.
    f.dropboxChanged.emit();
    f.settle();
    EXPECT_EQ(f.rail->rowCount("peer:Kitchen"), "1 item");
    EXPECT_EQ(f.rail->rowCount("peer:Study"), "0 items");
    EXPECT_EQ(f.rail->rowCount("peer:Attic"), "offline");
    EXPECT_NEAR(f.rail->rowOpacity("peer:Attic"), 0.7, 0.01);
    EXPECT_EQ(f.rail->rowCount("cloud:Dropbox"), "listing\u2026");
    EXPECT_EQ(f.rail->rowOpacity("cloud:Dropbox"), 1.0);
    EXPECT_EQ(std::string(f.rail->row("cloud:Dropbox")->get_tooltip_text()), "Dropbox, through rclone on this computer");
    // The name's darkest pixel: the text colour when whole, lighter when faded.
    auto darkest = [&](const std::string& key, const qx::QXPixels& shot) {
        auto [x0, y0] = f.at(key, 0, 0);
        auto [x1, y1] = f.at(key, 1, 1);
        // The search starts at the brightest value and keeps the lowest green level, which stands
        // for the ink.
        int best = 255;
        // Only a band from 30 up to 120 pixels from the row's left edge is read, cut short where
        // the row ends sooner. This keeps the reading to the name.
        for (int y = y0; y < y1; ++y)
            for (int x = x0 + 30; x < x0 + 120 && x < x1; ++x) best = std::min(best, shot.at(x, y).g);
        return best;
    };
    // The picture must be taken before the state changes below, since the two levels are compared
    // afterwards.
    const int listingInk = darkest("cloud:Dropbox", f.picture("dropbox-listing"));

    f.dropboxScanning = false;
    f.dropboxAccount = "ada@example.test";
    f.dropboxChanged.emit();
    f.settle();
    EXPECT_EQ(f.rail->rowCount("cloud:Dropbox"), "offline");
    EXPECT_NEAR(f.rail->rowOpacity("cloud:Dropbox"), 0.7, 0.01);
    EXPECT_EQ(std::string(f.rail->row("cloud:Dropbox")->get_tooltip_text()), "Dropbox, signed in as ada@example.test");
    const int offlineInk = darkest("cloud:Dropbox", f.picture("dropbox-offline"));
    // The offline name must be lighter by more than 40 levels: with a listing ink of 60, an
    // offline ink of 100 fails and 101 passes.
    EXPECT_LT(listingInk + 40, offlineInk) << "the offline row is not faded";

    // Selected only off the channels; a click leaves them and lights the row.
    f.shell.selectedPeer = std::string("Kitchen");
    f.shell.mode = LibraryViewModel::Mode::music;
    f.settle();
    // Kitchen is the selected peer already, yet its row stays unlit because the channels are still
    // showing.
    EXPECT_FALSE(f.rail->row("peer:Kitchen")->tinted());
    EXPECT_TRUE(f.rail->activate("peer:Kitchen"));
    f.settle();
    EXPECT_TRUE(f.rail->row("peer:Kitchen")->tinted());
    EXPECT_EQ(f.shell.mode.get(), LibraryViewModel::Mode::all);
}

// The household sweep comes every 20 s: one that changes nothing the rows
// show leaves them as they are, one that does rebuilds them once.
TEST(LibraryRows, ASweepThatChangesNothingShownLeavesTheRows) {
    RailFixture f;
    f.shell.applyMesh({library("Kitchen", 1)}, {"Attic"});
    f.settle();
    // Later counts are measured from here, so the rebuilds made while the fixture was set up do
    // not matter.
    const int before = f.rail->rebuilds();
    f.shell.applyMesh({library("Kitchen", 1)}, {"Attic"});
    f.settle();
    EXPECT_EQ(f.rail->rebuilds(), before) << "an unchanged household rebuilt the rows";
    f.shell.applyMesh({library("Kitchen", 2)}, {"Attic"});
    f.settle();
    // One sweep with a different item count costs one rebuild, however many rows it touches.
    EXPECT_EQ(f.rail->rebuilds(), before + 1);
    EXPECT_EQ(f.rail->rowCount("peer:Kitchen"), "2 items");
    f.shell.applyMesh({library("Kitchen", 2), library("Attic", 0)}, {});
    f.settle();
    EXPECT_EQ(f.rail->rowCount("peer:Attic"), "0 items");
    f.shell.search = "kit";
    f.settle();
    // This is two more than at the last count, after Attic came up and the search text changed.
    EXPECT_EQ(f.rail->rebuilds(), before + 3);
}

TEST(HistoryRows, AnUnknownChannelsRowShowsTheClockOpensNothingAndGoes) {
    RailFixture f;
    f.watch(1);
    Channel gone;
    gone.id = "gone-service";
    gone.name = "Gone";
    f.recent->note(gone, "Lost Show", "https://example.test/lost");
    f.settle();
    // The key joins the channel's id and the title in lower case, so "Lost Show" becomes "lost
    // show".
    const std::string key = "recent:gone-service|lost show";
    ASSERT_TRUE(f.rail->row(key));
    // The row falls back to the channel's id, "gone-service"; the name "Gone" it was noted with
    // does not appear.
    EXPECT_EQ(std::string(f.rail->row(key)->tip()), "Lost Show on gone-service; right-click to remove");
    // Activating reports success because the row exists, although there is no channel to open and
    // nothing is left pending.
    EXPECT_TRUE(f.rail->activate(key));
    EXPECT_FALSE(f.channels->active.get());
    EXPECT_FALSE(f.channels->pendingURL.get());
    EXPECT_TRUE(f.rail->choose(key, "Remove from Recently watched"));
    f.settle();
    EXPECT_FALSE(f.rail->row(key));

    // Clear from a row's menu: the section goes and the file holds an empty list.
    auto other = f.rail->rowKeys();
    // The row noted by watch(1) is still there after the removal above, and it supplies the menu
    // for clearing.
    auto at = std::find_if(other.begin(), other.end(), [](auto& k) { return k.starts_with("recent:"); });
    ASSERT_NE(at, other.end());
    EXPECT_TRUE(f.rail->choose(*at, "Clear Recently watched"));
    f.settle();
    EXPECT_FALSE(f.rail->header("recent"));
    std::ifstream in(f.folder / "recent.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The file must hold an empty array, so clearing reaches the disk and still leaves a list that
    // can be parsed.
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::array());
}

// Hulu under Disney+, Amazon Music (a music channel) marked nested under Prime Video.
struct NestCase {
    std::string style;
    // This matters to the disclosure style, which gives the child a row only once its parent is
    // expanded. Hairline and badge give it a row without that, and the two chip styles never do.
    bool expanded;
    bool walked;  // hulu follows disneyplus in the walk and the rows
    bool chips;
};

TEST(NestedRows, EachStyleDrawsAndWalksTheChildrenItsWay) {
    const std::vector<NestCase> cases = {
        {"hairline", false, true, false}, {"badge", false, true, false},   {"chips", false, false, true},
        {"iconsOnly", false, false, true}, {"disclosure", false, false, false}, {"disclosure", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style + (c.expanded ? " expanded" : ""));
        RailFixture f({.nestStyle = c.style,
                       .preferences = [&](Defaults& d) {
                           if (c.expanded) d.set("orlen.rail.expandedParents", std::vector<std::string>{"disneyplus"});
                       }});
        f.presence->show("hulu");
        f.presence->show("amazonmusic");
        f.presence->nest("hulu");
        f.presence->nest("amazonmusic");
        f.settle();
        auto tv = tvKeys(*f.rail);
        auto parent = std::find(tv.begin(), tv.end(), "ch:disneyplus");
        ASSERT_NE(parent, tv.end());
        // The end check comes first so that the row after the parent is read only if there is one.
        // Together with the next check, this asks that the child stands directly below its parent
        // or nowhere among the TV rows.
        EXPECT_EQ(parent + 1 != tv.end() && *(parent + 1) == "ch:hulu", c.walked);
        EXPECT_EQ(std::find(tv.begin(), tv.end(), "ch:hulu") != tv.end(), c.walked);
        EXPECT_EQ(f.rail->row("ch:hulu") != nullptr, c.walked);
        const auto chips = f.rail->chips("disneyplus");
        // Counting, not just finding, also catches a child drawn twice.
        EXPECT_EQ(std::count(chips.begin(), chips.end(), "hulu"), c.chips ? 1 : 0);
        EXPECT_EQ(chips.empty(), !c.chips);
        // The music channel is never a child of the TV parent.
        const auto prime = f.rail->chips("primevideo");
        EXPECT_EQ(std::count(prime.begin(), prime.end(), "amazonmusic"), 0);
        EXPECT_EQ(std::count(tv.begin(), tv.end(), "ch:amazonmusic"), 0);
        // Marked as nested or not, the music channel keeps a row of its own outside the TV rows,
        // so it does not vanish for want of a TV parent.
        ASSERT_TRUE(f.rail->row("ch:amazonmusic"));
        if (c.chips) {
            auto* chip = f.rail->chip("hulu");
            ASSERT_TRUE(chip);
            // The click signal is sent straight to the chip, so this step needs no real pointer.
            g_signal_emit_by_name(chip->gobj(), "clicked");
            ASSERT_TRUE(f.channels->active.get());
            EXPECT_EQ(f.channels->active.get()->id, "hulu");
            f.settle();
            // The chip is looked up again because opening the channel may have rebuilt the rows
            // and left the old pointer stale. Its widget name ends in "-chip-on" while its channel
            // is active.
            EXPECT_STREQ(f.rail->chip("hulu")->get_name().c_str(), (std::string(f.rail->get_name()) + "-chip-on").c_str());
            f.picture("nest-" + c.style);
        }
    }
}

TEST(NestedRows, TheVerificationVariableBeatsThePreference) {
    RailFixture f(
        {.nestStyle = "chips", .preferences = [](Defaults& d) { d.set(RailSettings::nestStyle.key(), "hairline"); }});
    f.presence->show("hulu");
    f.presence->nest("hulu");
    f.settle();
    // The style read back is checked first and the drawing after it. Under hairline, the stored
    // preference, hulu would have a row and no chip, so the last checks would fail if the
    // preference had won.
    EXPECT_EQ(f.rail->nestStyle(), NestStyle::chips);
    const auto chips = f.rail->chips("disneyplus");
    EXPECT_EQ(std::count(chips.begin(), chips.end(), "hulu"), 1);
    EXPECT_FALSE(f.rail->row("ch:hulu"));
}

}  // namespace
