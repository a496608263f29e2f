// The menu bar's model read back through Gio::MenuModel: the menus in order,
// the chords each item shows (never registered), titles and states that follow
// their objects, the "More Channels" list, and the stored full-screen switch.
#include <gtest/gtest.h>

#include <giomm.h>
#include <set>

#include "ChannelModel/ChannelPresence.hpp"
#include "Commands/MenuBar.hpp"
#include "CommandsFixture.hpp"
#include "MainWindow/OrlenMenu.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Shell/WindowMemory.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/Waits.hpp"
#include "Television/BigScreenCard.hpp"
#include "UserCommands/CommandTable.hpp"

namespace orlen {
namespace {

// Refuses any string it is offered, so the relay the fixture builds on it never finds a quick
// player that takes one.
struct NoQuickPlayer : QuickPlayerMenu {
    bool take(const std::string&) override { return false; }
};

// One item as the model shows it.
struct Shown {
    // A missing label becomes an empty string, but the other three keep nullopt, so a test can
    // tell an item without a chord from one whose chord is wrong.
    std::string label;
    std::optional<std::string> accel;
    std::optional<std::string> action;
    std::optional<std::string> target;
};

// Reads one attribute through the C call, which returns null both when the attribute is absent and
// when it is not a string; either way the caller gets nullopt. A value that is returned carries a
// reference of its own, hence the unref before leaving.
std::optional<std::string> stringAttribute(const Glib::RefPtr<Gio::MenuModel>& m, int i, const char* name) {
    GVariant* v = g_menu_model_get_item_attribute_value(m->gobj(), i, name, G_VARIANT_TYPE_STRING);
    if (!v) return std::nullopt;
    // The characters belong to the variant, so they are copied into a std::string before the unref
    // below can free them.
    std::string text = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    return text;
}

// Every item of a menu with its sections flattened; a submenu shows as its label.
void flatten(const Glib::RefPtr<Gio::MenuModel>& m, std::vector<Shown>& out) {
    for (int i = 0; i < m->get_n_items(); ++i) {
        // A section link adds no row of its own: its items are appended where it stands, which
        // keeps the order seen on screen. A submenu has no section link, so it falls through to
        // the push below and its own items are not visited.
        if (auto section = m->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            flatten(section, out);
            continue;
        }
        out.push_back({stringAttribute(m, i, "label").value_or(""), stringAttribute(m, i, "accel"),
                       stringAttribute(m, i, "action"), stringAttribute(m, i, "target")});
    }
}

class MenuBarTest : public ::testing::Test, public test::CommandsFixture {
protected:
    // Builds the bar at the first call and returns the same one afterwards. The switches
    // signInSync, sonos, bigScreen and updates are read just once, here, so a test sets them
    // before its first call to bar(), menu(), items(), item() or titles().
    MenuBar& bar() {
        if (!bar_) {
            MenuBar::Owners owners;
            // The app actions, once the test hands a dispatcher over.
            owners.perform = [this](ShortcutAction action) {
                // The dispatcher is looked up at each call, not when the bar is made, so a test
                // can install one later. While it is empty the action is dropped.
                if (dispatcher) dispatcher(action);
            };
            owners.quit = [] {};
            owners.settings = [this] { opened.push_back("settings"); };
            owners.keyboardShortcuts = [this] { opened.push_back("keyboard"); };
            owners.showHub = [] {};
            // Without a submenu from the test both updater entries of owners stay unset. The
            // sign-in, Sonos and big screen blocks below work the same way: an owner left unset is
            // how a test says that the part is not built.
            if (updates) {
                owners.checkForUpdates = [this] { ++checks; };
                owners.softwareUpdate = updates;
            }
            if (signInSync) {
                owners.pushSignIns = [this] { syncRuns.push_back("push"); };
                owners.pullSignIns = [this] { syncRuns.push_back("pull"); };
                owners.exportSignIns = [this] { syncRuns.push_back("export"); };
                owners.importSignIns = [this] { syncRuns.push_back("import"); };
            }
            if (sonos) {
                owners.sonos = sonos;
                // asked is read when the bar calls this, so a test can change the answer after the
                // bar exists. The same holds for televisionAttached below.
                owners.localNetworkAsked = [this] { return asked; };
                owners.findFamily = [this] { ++familySearches; };
            }
            if (bigScreen) {
                owners.bigScreen = [this] { ++bigScreenMoves; };
                owners.bigScreenPossible = [this] { return televisionAttached; };
            }
            bar_ = std::make_unique<MenuBar>(group, MenuBar::Sources{objects.shortcuts, channels, objects.presence, rail,
                                                                     objects.rate, *defaults, relay, objects.standIns,
                                                                     notifications},
                                             owners);
        }
        return *bar_;
    }
    // Finds a top-level menu by its exact title and returns its submenu, or a null pointer when no
    // title matches. An item without a label compares unequal to any title and is passed over.
    Glib::RefPtr<Gio::MenuModel> menu(const std::string& title) {
        auto top = bar().model();
        for (int i = 0; i < top->get_n_items(); ++i)
            if (stringAttribute(top, i, "label") == title) return top->get_item_link(i, Gio::MenuModel::Link::SUBMENU);
        return {};
    }
    std::vector<Shown> items(const std::string& title) {
        std::vector<Shown> out;
        // A title that is not in the bar gives an empty list instead of a crash, so an expectation
        // that an item is absent also holds when its whole menu is left out.
        if (auto m = menu(title)) flatten(m, out);
        return out;
    }
    // Returns a copy of the first item with exactly this label, as the model stands now. The copy
    // does not follow later rebuilds, so tests call this again after settle().
    std::optional<Shown> item(const std::string& title, const std::string& label) {
        for (auto& s : items(title))
            if (s.label == label) return s;
        return std::nullopt;
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        auto top = bar().model();
        for (int i = 0; i < top->get_n_items(); ++i) out.push_back(stringAttribute(top, i, "label").value_or(""));
        return out;
    }
    // Lets the coalesced change news and the idle rebuild run.
    void settle() { test::drainMainLoop(); }

    // The group, quick and relay are declared before bar_, which is built from the group and the
    // relay. Members are destroyed in reverse order, so the bar goes before the things it was
    // given.
    Glib::RefPtr<Gio::SimpleActionGroup> group = Gio::SimpleActionGroup::create();
    NoQuickPlayer quick;
    // Member initialisers run in the order of declaration, so quick has to stay above this line.
    OrlenMenu relay{quick, objects.onScreen};
    std::function<void(ShortcutAction)> dispatcher;
    std::unique_ptr<MenuBar> bar_;
    bool bigScreen = false;
    // The updater's submenu, when the test hands one over.
    Glib::RefPtr<Gio::Menu> updates;
    int checks = 0;
    bool signInSync = false;
    std::vector<std::string> syncRuns;
    std::vector<std::string> opened;  // what the Settings items opened
    // Not owned: the test that sets it keeps the model itself. Null leaves the Sonos owners unset.
    SonosRooms* sonos = nullptr;
    bool asked = false;
    int familySearches = 0;
    bool televisionAttached = false;
    int bigScreenMoves = 0;
};

TEST_F(MenuBarTest, MenusInOrderWithTheChordsOfTheirActions) {
    // The household, the updater and the Siri Remote are not built: their
    // items stay out, and so does the empty File menu.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Orlen", "Play", "Channels", "Window", "Help"}));
    EXPECT_EQ(item("Channels", "Previous Channel")->accel, "<Shift><Control>Up");
    EXPECT_EQ(item("Channels", "Next Channel")->accel, "<Shift><Control>Down");
    EXPECT_EQ(item("Channels", "Library")->accel, "<Control>1");
    EXPECT_EQ(item("Channels", "Hide Sidebar")->accel, "<Control>b");
    // The item is there but carries no accel attribute, which is different from the two below,
    // where no such item exists.
    EXPECT_FALSE(item("Play", "Rewind a Minute")->accel);
    EXPECT_FALSE(item("Channels", "Send to a TV or Speaker\u2026")) << "AirPlay has no counterpart here";
    EXPECT_FALSE(item("Channels", "Jump To\u2026")) << "no jump palette in this build";
    // Shown, never registered: no accelerator reaches the application.
    EXPECT_TRUE(group->list_actions().size() >= 3);

    std::vector<std::string> play;
    for (auto& s : items("Play")) play.push_back(s.label);
    // Comparing the whole list fixes the order and also catches an extra item. The fixture's
    // switches are at their defaults, so neither the big screen item nor the two Sonos items may
    // show up here.
    EXPECT_EQ(play, (std::vector<std::string>{"Play or Pause", "Rewind a Minute", "Jump Ahead a Minute",
                                              "Back 10 Seconds", "Ahead 10 Seconds", "Play Faster", "Play Slower",
                                              "Normal Speed (1x)", "Playing at 1x", "Full Screen in the Player"}));
}

TEST_F(MenuBarTest, TheSignInSyncItemsRunTheirOwnersCommands) {
    // Has to come before the first item() call in the loop, since that call builds the bar with or
    // without the four owners.
    signInSync = true;
    const std::vector<std::pair<std::string, std::string>> rows = {{"Push Sign-ins to Marivone", "push"},
                                                                   {"Pull Sign-ins from Marivone", "pull"},
                                                                   {"Export Sign-ins\u2026", "export"},
                                                                   {"Import Sign-ins\u2026", "import"}};
    for (const auto& [label, run] : rows) {
        auto shown = item("Channels", label);
        ASSERT_TRUE(shown) << label;
        ASSERT_TRUE(shown->target) << label;
        // The command is taken from the item's own target, so the check covers the path from the
        // label a person sees to the owner that runs, not just the command's name.
        bar().choose(*shown->target);
        EXPECT_EQ(syncRuns.back(), run);
    }
    // Looking at the last entry alone would miss a command that ran twice. Four rows must leave
    // four entries; one doubled push would leave five.
    EXPECT_EQ(syncRuns.size(), rows.size());
}

TEST_F(MenuBarTest, EveryChordTheMenusShowIsACommandTablesChord) {
    std::set<std::string> table;
    // Gathers the accelerators of the whole table first. A chord that has no accelerator form is
    // left out, as it could not be shown in a menu either.
    for (const UserCommand& c : CommandTable::all())
        for (const KeyCombo& k : c.chords)
            if (auto accel = k.accelerator()) table.insert(*accel);
    int shown = 0;
    for (const std::string& title : titles())
        for (const Shown& s : items(title)) {
            if (!s.accel) continue;
            ++shown;
            EXPECT_TRUE(table.count(*s.accel)) << title << " > " << s.label << ": " << *s.accel;
        }
    // Without a lower bound the loop would pass on menus that show no chord at all, having
    // compared nothing.
    EXPECT_GE(shown, 10);
}

TEST_F(MenuBarTest, HelpKeyboardShortcutsOpensTheKeyboardPane) {
    for (const auto& [title, label, want] : {std::tuple{"Help", "Keyboard Shortcuts", "keyboard"},
                                             std::tuple{"Help", "Settings\u2026", "settings"}}) {
        auto shown = item(title, label);
        ASSERT_TRUE(shown && shown->target) << label;
        // Emptied in each round, so the comparison below proves that this one choice opened one
        // pane and no other.
        opened.clear();
        bar().choose(*shown->target);
        EXPECT_EQ(opened, std::vector<std::string>{want}) << label;
    }
}

TEST_F(MenuBarTest, SignInSyncItemsStayOutWithoutTheirOwner) {
    // The fixture's signInSync starts false, so the bar is built without the four owners; the
    // first and the last of the items stand for the group.
    for (const char* label : {"Push Sign-ins to Marivone", "Import Sign-ins\u2026"})
        EXPECT_FALSE(item("Channels", label)) << label;
}

TEST_F(MenuBarTest, RebindingsShowAtTheNextIdleRebuild) {
    bar();
    // Building the bar may already count as a rebuild, so the test compares with the count at this
    // point and not with zero.
    int before = bar().rebuilds();
    objects.shortcuts.set(ShortcutAction::nextChannel, KeyCombo{.key = "n"});
    // Tab is picked because it has no accelerator to show: the item must lose its old chord after
    // the rebuild, not keep the stale one.
    objects.shortcuts.set(ShortcutAction::previousChannel, KeyCombo{.key = "Tab", .command = true});
    EXPECT_EQ(item("Channels", "Next Channel")->accel, "<Shift><Control>Down") << "rebuilt on idle, not at once";
    settle();
    EXPECT_EQ(bar().rebuilds(), before + 1) << "two changes, one rebuild";
    EXPECT_EQ(item("Channels", "Next Channel")->accel, "n") << "a bare key";
    EXPECT_FALSE(item("Channels", "Previous Channel")->accel) << "Tab has no key equivalent";
    // A second rebuild with nothing new changes nothing.
    EXPECT_FALSE(bar().rebuild());
}

TEST_F(MenuBarTest, TitlesAndStatesFollowTheirObjects) {
    bar();
    struct Case {
        // At a rate of 1 there is nothing to go back to, so Normal Speed is disabled; at 0.75 and
        // 1.25 it is enabled. The label drops needless zeros, as 1.0 reads 1x.
        double rate;
        bool normalEnabled;
        const char* label;
    } cases[] = {{1.0, false, "Playing at 1x"}, {0.75, true, "Playing at 0.75x"}, {1.25, true, "Playing at 1.25x"}};
    for (auto& c : cases) {
        objects.rate.value = c.rate;
        settle();
        EXPECT_EQ(group->get_action_enabled(MenuBar::normalSpeedAction), c.normalEnabled) << c.rate;
        EXPECT_TRUE(item("Play", c.label)) << c.label;
        // The menu names the action with the app. prefix, while the group knows it by the bare
        // name, which is why the prefix is added here and missing in the line below.
        EXPECT_EQ(item("Play", c.label)->action, std::string("app.") + MenuBar::labelAction);
        EXPECT_FALSE(group->get_action_enabled(MenuBar::labelAction)) << "the rate is a label";
    }

    // The title names what choosing the item would do, so a collapsed sidebar reads Show Sidebar.
    // Choosing flips the flag at once, but the title changes at the next rebuild, hence the second
    // settle().
    rail.collapsed = true;
    settle();
    EXPECT_TRUE(item("Channels", "Show Sidebar"));
    bar().choose("toggleSidebar");
    EXPECT_FALSE(rail.collapsed.get());
    settle();
    EXPECT_TRUE(item("Channels", "Hide Sidebar"));
}

TEST_F(MenuBarTest, MoreChannelsListsWhatIsNotOnHomeBuiltInsFirst) {
    // Copied before it is hidden, as the entry will no longer be in the visible list afterwards.
    // Index 2 needs at least three visible channels.
    auto hiddenBuiltIn = objects.presence.visible()[2];
    objects.presence.hide(hiddenBuiltIn.id);
    bar();
    settle();
    auto more = menu("Channels");
    std::vector<Shown> all;
    flatten(more, all);
    auto moreItem = std::find_if(all.begin(), all.end(), [](auto& s) { return s.label == "More Channels"; });
    ASSERT_NE(moreItem, all.end());
    std::set<std::string> onHome;
    // Read after the hiding, so the hidden channel is not in this set and is expected in the list.
    for (auto& c : objects.presence.visible()) onHome.insert(c.id);
    auto listed = bar().submenu("more-channels");
    ASSERT_EQ(listed.size(), 1u);
    bool sawHidden = false;
    for (auto& i : listed[0]) {
        ASSERT_TRUE(i.command.starts_with("open:"));
        // Drops the five characters of "open:", leaving the channel's id; the assertion above
        // makes sure they are there.
        auto id = i.command.substr(5);
        EXPECT_FALSE(onHome.contains(id)) << id;
        sawHidden = sawHidden || id == hiddenBuiltIn.id;
    }
    EXPECT_TRUE(sawHidden);
    // Choosing one opens it.
    bar().choose("open:" + hiddenBuiltIn.id);
    ASSERT_TRUE(channels.active.get());
    EXPECT_EQ(channels.active.get()->id, hiddenBuiltIn.id);
}

TEST_F(MenuBarTest, AlwaysOpenInFullScreenIsTheStoredSwitch) {
    bar();
    // Reads the action's state afresh at each call. The cast expects a Boolean state and throws if
    // the action holds another type.
    auto state = [&] {
        return Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(
                   group->get_action_state_variant(MenuBar::fullscreenOnLaunchAction))
            .get();
    };
    EXPECT_FALSE(state()) << "never written reads off";
    // A string is stored on purpose: text that looks like a yes must not count as on.
    defaults->set(WindowMemory::fullscreenOnLaunchKey, "yes");
    settle();
    EXPECT_FALSE(state()) << "anything but a Boolean reads off";
    // Activating flips the state and writes the store at once, with no settle() between. It starts
    // from off, so the stored "yes" is replaced by a real true, and the second activation below
    // writes false.
    group->activate_action(MenuBar::fullscreenOnLaunchAction);
    EXPECT_TRUE(state());
    EXPECT_EQ(defaults->boolean(WindowMemory::fullscreenOnLaunchKey), true);
    group->activate_action(MenuBar::fullscreenOnLaunchAction);
    EXPECT_EQ(defaults->boolean(WindowMemory::fullscreenOnLaunchKey), false);
}

TEST_F(MenuBarTest, PerformItemsWaitForTheDispatcher) {
    bar();
    keepVisible(3);
    // Starts from false so that a change to true can be told apart from doing nothing.
    channels.showingChannels = false;
    bar().choose("perform:nextChannel");
    EXPECT_FALSE(channels.showingChannels.get()) << "nothing installed: nothing happens";
    bar().choose("channels");
    EXPECT_TRUE(channels.showingChannels.get()) << "the Channels item acts by itself";
    std::vector<ShortcutAction> dispatched;
    dispatcher = [&](ShortcutAction action) { dispatched.push_back(action); };
    bar().choose("perform:nextChannel");
    bar().choose("reloadChannel");
    // Two entries show that the choice made before the dispatcher came was dropped and not kept
    // for later. They also show that a command with the perform: prefix and the plain
    // reloadChannel both end at the dispatcher.
    EXPECT_EQ(dispatched, (std::vector<ShortcutAction>{ShortcutAction::nextChannel, ShortcutAction::reloadChannel}));
}

TEST_F(MenuBarTest, TheBigScreenItemIsGreyedWhileNoTelevisionCanTakeTheWindow) {
    // Makes the bar take the two big screen owners; the item then shows even though no television
    // is attached, and just its action is disabled.
    bigScreen = true;
    bar();
    auto shown = item("Play", "Move Orlen to the Big Screen");
    ASSERT_TRUE(shown);
    // The offer card's help line sends him to the menu that holds the item.
    EXPECT_TRUE(item(BigScreenCard::menu, "Move Orlen to the Big Screen"));
    EXPECT_EQ(BigScreenCard::footer("Shift+Ctrl+B"),
              "Any time: Play menu, Move Orlen to the Big Screen (Shift+Ctrl+B).");
    EXPECT_EQ(shown->action, std::string("app.") + MenuBar::bigScreenAction);
    EXPECT_FALSE(group->get_action_enabled(MenuBar::bigScreenAction)) << "no television attached";
    // Television mode's news (a television came or went) reads the owner again.
    televisionAttached = true;
    notifications.post("orlen.televisionModeChanged");
    settle();
    EXPECT_TRUE(group->get_action_enabled(MenuBar::bigScreenAction));
    group->activate_action(MenuBar::bigScreenAction);
    EXPECT_EQ(bigScreenMoves, 1);
}

// The Play menu's Sonos submenu in its four looks, its commands, and the
// "Look for Sonos Speakers" choice between a search and the family sweep.
TEST_F(MenuBarTest, TheSonosSubmenuFollowsTheRoomsModel) {
    // Nothing listens at the SSDP port or the speakers' port here.
    HttpClient http;
    SonosControl control({"127.0.0.1", 9, 9, 1}, http);
    // Captured by reference in the model below, so changing it later changes what the model is
    // told without building it again.
    bool answered = false;
    std::vector<std::pair<std::string, std::string>> notices;
    SonosRooms rooms({control, [&] { return answered; }, [] { return std::optional<SonosRooms::Item>(); },
                      [](const std::string& url) { return url; },
                      [](const std::string& url) { return std::optional<std::string>(url); },
                      [&](const std::string& title, const std::string& message) { notices.emplace_back(title, message); },
                      0.1});
    sonos = &rooms;
    bar();
    settle();
    auto play = items("Play");
    ASSERT_GE(play.size(), 2u);
    EXPECT_EQ(play[play.size() - 2].label, "Play the Library on a Sonos");
    EXPECT_EQ(play.back().label, "Look for Sonos Speakers");
    // The submenu as the model holds it.
    auto shownSubmenu = [&] {
        // Walks the Play menu, entering sections and collecting the items of the submenus it
        // meets. The Sonos submenu is the one submenu there in this test, so the labels are its
        // own. The walk is a std::function because a plain lambda cannot call itself by name.
        std::vector<Shown> out;
        auto m = menu("Play");
        std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> find = [&](const Glib::RefPtr<Gio::MenuModel>& model) {
            for (int i = 0; i < model->get_n_items(); ++i) {
                if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION)) find(section);
                else if (auto sub = model->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) flatten(sub, out);
            }
        };
        find(m);
        std::vector<std::string> labels;
        for (auto& s : out) labels.push_back(s.label);
        return labels;
    };
    using Labels = std::vector<std::string>;
    EXPECT_EQ(shownSubmenu(), Labels{"Looking for speakers\u2026"});
    // Without the answer: the permission line, and the family sweep is asked instead.
    bar().choose("lookForSonos");
    EXPECT_EQ(familySearches, 1);
    rooms.refresh();
    settle();
    EXPECT_EQ(shownSubmenu(), Labels{"Choose Continue on Share with family on this network to look for speakers"});
    // From here the test writes the model's values by hand, which brings the submenu into a given
    // look without a speaker on the network.
    rooms.waitingForLocalNetwork = false;
    rooms.rooms = std::vector<SonosControl::Room>{{"Den", "127.0.0.2"}, {"Kitchen", "127.0.0.3"}};
    settle();
    EXPECT_EQ(shownSubmenu(), (Labels{"Den", "Kitchen", "Stop the Sonos"}));
    // The divider is the border between two sections, so it does not appear among the three
    // flattened labels: Den and Kitchen are in one section, the stop in the other.
    EXPECT_EQ(bar().submenu(MenuBar::sonosSubmenu).size(), 2u);  // the rooms, a divider, the stop
    // A room is chosen by its address: nothing plays here, so the notice names it.
    bar().choose("sonos:127.0.0.3");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "Nothing is playing yet");
    EXPECT_NE(notices[0].second.find("choose Kitchen again"), std::string::npos);
    rooms.rooms = std::vector<SonosControl::Room>{};
    // An empty list alone does not mean that none were found. With searched still false the
    // submenu would say that it is looking.
    rooms.searched = true;
    settle();
    EXPECT_EQ(shownSubmenu(), Labels{"No Sonos found on this network"});
    // With the answer asked, the item searches (the model looks again).
    asked = true;
    answered = true;
    bar().choose("lookForSonos");
    EXPECT_EQ(familySearches, 1);
    EXPECT_FALSE(rooms.searched.get());
    // submenu() gives the current content without waiting for the idle rebuild, so there is no
    // settle() before it.
    EXPECT_EQ(bar().submenu(MenuBar::sonosSubmenu), (MenuBar::Sections{{{"Looking for speakers\u2026", "", {}, {}}}}));
    // Nobody answers: the search ends with none.
    EXPECT_TRUE(MainQueue::runUntil([&] { return rooms.searched.get(); }, 30));
    settle();
    EXPECT_EQ(shownSubmenu(), Labels{"No Sonos found on this network"});
}

TEST_F(MenuBarTest, WithoutTheRoomsModelThePlayMenuHasNoSonosItems) {
    // sonos is null by default, so the bar is built without the rooms model and neither item may
    // appear.
    for (auto& s : items("Play")) {
        EXPECT_NE(s.label, "Play the Library on a Sonos");
        EXPECT_NE(s.label, "Look for Sonos Speakers");
    }
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

TEST_F(MenuBarTest, CheckForUpdatesAndTheOwnersSoftwareUpdateSubmenuInTheApplicationMenu) {
    // Set before items() builds the bar, which takes the submenu from its owners at that moment.
    updates = Gio::Menu::create();
    updates->append("Automatically check for updates", "app.update-check");
    std::vector<std::string> app;
    for (auto& s : items("Orlen")) app.push_back(s.label);
    EXPECT_EQ(app, (std::vector<std::string>{"Check for Updates\u2026", "Software Update", "Settings\u2026",
                                             "Quit Orlen Player"}));
    // The submenu is the owner's own model, whose items the bar leaves alone.
    auto orlen = menu("Orlen");
    // The first item of the application menu is a section. In it, index 0 is Check for Updates and
    // index 1 the Software Update submenu, which fixes the two numbers used here.
    auto section = orlen->get_item_link(0, Gio::MenuModel::Link::SECTION);
    ASSERT_TRUE(section);
    auto sub = section->get_item_link(1, Gio::MenuModel::Link::SUBMENU);
    ASSERT_TRUE(sub);
    // The underlying GObjects are compared, since two C++ pointers of different types can wrap the
    // same model. Equality proves that the bar linked the owner's model and did not copy its
    // items.
    EXPECT_EQ(sub->gobj(), G_MENU_MODEL(updates->gobj()));
    updates->append("Automatically install updates", "app.update-install");
    bar().rebuild();
    // The second entry, appended after the bar was built, is visible through the link taken
    // earlier, and rebuilding the bar has not removed or doubled it.
    EXPECT_EQ(sub->get_n_items(), 2);
    bar().choose("checkForUpdates");
    EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace orlen
