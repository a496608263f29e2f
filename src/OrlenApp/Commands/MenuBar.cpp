/*
 * Describes the menu bar as plain item lists, compares them with what is on show and edits the
 * live menus where they differ. The constructor registers the application's actions, fills a table
 * from command text to function and subscribes to the state the labels depend on; a change there
 * asks for a rebuild on an idle turn. A chosen item comes back to choose() as its command text,
 * which is matched against the table, the channels or the speakers. The table has to be filled
 * before the first rebuild, because menus() leaves out optional items whose command is absent.
 */
#include "Commands/MenuBar.hpp"

#include <gdkmm/display.h>
#include <giomm/listmodel.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/PlaybackRate.hpp"
#include "MainWindow/OrlenMenu.hpp"
#include "Rail/RailState.hpp"
#include "Shell/ShellSettings.hpp"
#include "Shell/Television.hpp"
#include "Shell/WindowMemory.hpp"
#include "UserCommands/CommandTable.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

namespace {
// Texts starting with "perform:" or "tile:" are whole keys of the command table. For "open:" and
// "sonos:" choose() cuts the prefix off and matches the rest against the current channels or
// rooms, which can change while the bar lives.
const char* const performPrefix = "perform:";
const char* const tilePrefix = "tile:";
const char* const openPrefix = "open:";
const char* const sonosPrefix = "sonos:";
}  // namespace

std::optional<std::string> MenuBar::accel(const ShortcutStore& store, ShortcutAction action) {
    return store.primary(action).accelerator();
}

MenuBar::MenuBar(Glib::RefPtr<Gio::ActionMap> actions, Sources sources, Owners owners)
    : actions_(std::move(actions)), sources_(sources), owners_(std::move(owners)), top_(Gio::Menu::create()) {
    // The empty key is the bar itself. Other lists are kept under a menu title, a submenu key, or
    // one of these with a section number, such as "Play/0".
    lists_[""] = {top_, {}};

    // One action for every command; the target names the command.
    command_ = Gio::SimpleAction::create(commandAction, Glib::VariantType("s"));
    // track_object has sigc++ drop the slot once this object is gone; a bare lambda would keep its
    // pointer for as long as the action lives.
    command_->signal_activate().connect(sigc::track_object([this](const Glib::VariantBase& parameter) {
        choose(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
    }, *this));
    actions_->add_action(command_);
    // An action of its own, so its item alone can be disabled.
    normalSpeed_ = Gio::SimpleAction::create(normalSpeedAction);
    normalSpeed_->signal_activate().connect(
        sigc::track_object([this](const Glib::VariantBase&) { sources_.relay.tile("speedReset"); }, *this));
    actions_->add_action(normalSpeed_);
    bigScreen_ = Gio::SimpleAction::create(bigScreenAction);
    bigScreen_->signal_activate().connect(
        sigc::track_object([this](const Glib::VariantBase&) { choose("bigScreen"); }, *this));
    actions_->add_action(bigScreen_);
    label_ = Gio::SimpleAction::create(labelAction);
    // Items linked to a disabled action cannot be chosen, which is how the bar shows lines of
    // plain text.
    label_->set_enabled(false);
    actions_->add_action(label_);
    // With a handler connected, GIO does not flip the boolean state by itself. The handler writes
    // the setting and then copies it back into the state, so the check mark follows what the
    // setting reads and not the click.
    fullscreenOnLaunch_ = Gio::SimpleAction::create_bool(fullscreenOnLaunchAction, fullscreenOnLaunch());
    fullscreenOnLaunch_->signal_activate().connect(sigc::track_object(
        [this](const Glib::VariantBase&) {
            ShellSettings::fullscreenOnLaunch.write(sources_.defaults, !fullscreenOnLaunch());
            updateStates();
        },
        *this));
    actions_->add_action(fullscreenOnLaunch_);

    // Capturing s by reference in the commands below is sound after the constructor returns,
    // because it refers to the member and not to a local object.
    auto& s = sources_;
    using A = ShortcutAction;
    auto perform = [this](ShortcutAction action) {
        if (owners_.perform) owners_.perform(action);
    };
    for (auto action : ShortcutActions::all())
        commands_[performPrefix + ShortcutActions::rawValue(action)] = [perform, action] { perform(action); };
    // The tile name is captured by copy, since the stored function outlives the loop variable.
    for (const auto& tile : OrlenMenu::actions())
        commands_[tilePrefix + tile] = [&s, tile] { s.relay.tile(tile); };
    commands_["library"] = [this] {
        if (owners_.wakeHub) owners_.wakeHub();
        sources_.channels.showingChannels = false;
    };
    commands_["channels"] = [this] {
        if (owners_.wakeHub) owners_.wakeHub();
        sources_.channels.showingChannels = true;
        sources_.channels.home();
    };
    commands_["backToChannels"] = [&s] {
        s.channels.home();
        s.presence.refresh();
    };
    commands_["toggleSidebar"] = [&s] {
        s.rail.hovering = false;
        s.rail.collapsed = !s.rail.collapsed.get();
    };
    commands_["reloadChannel"] = [perform] { perform(A::reloadChannel); };
    commands_["toggleFullScreen"] = [&s] { WindowMemory::toggleFullScreen(s.television); };
    // A command enters the table only if its owner gave a function, and menus() takes that
    // presence as the sign to show the item. The function is copied now, so filling a slot later
    // would not add the command.
    auto owned = [this](const char* name, const std::function<void()>& fn) {
        if (fn) commands_[name] = fn;
    };
    owned("quit", owners_.quit);
    owned("settings", owners_.settings);
    owned(CommandTable::keyboardShortcuts, owners_.keyboardShortcuts);
    owned("hub", owners_.showHub);
    owned("checkForUpdates", owners_.checkForUpdates);
    owned("whatsNew", owners_.whatsNew);
    owned("sendFeedback", owners_.sendFeedback);
    owned("addFolder", owners_.addFolder);
    owned("findFamily", owners_.findFamily);
    owned("pushSignIns", owners_.pushSignIns);
    owned("pullSignIns", owners_.pullSignIns);
    owned("exportSignIns", owners_.exportSignIns);
    owned("importSignIns", owners_.importSignIns);
    owned("bigScreen", owners_.bigScreen);
    if (owners_.sonos) {
        commands_["stopSonos"] = [this] { owners_.sonos->stopAll(); };
        // Speakers are searched for only once the local-network question has been asked. Until
        // then, or when no slot can tell, the household search runs instead.
        commands_["lookForSonos"] = [this] {
            if (owners_.localNetworkAsked && owners_.localNetworkAsked()) owners_.sonos->refresh();
            else if (owners_.findFamily) owners_.findFamily();
        };
        connections_.push_back(owners_.sonos->changed.connect([this] { scheduleRebuild(); }));
    }
    for (auto& extra : owners_.siriRemote) owned(extra.command.c_str(), extra.run);
    // The address is asked for at each click, so it may be absent at one time and present at
    // another; without an address or an opener nothing happens.
    commands_["support"] = [this] {
        if (auto url = owners_.supportPage ? owners_.supportPage() : std::nullopt; url && owners_.openURL)
            owners_.openURL(*url);
    };
    commands_["website"] = [this] {
        if (auto url = owners_.website ? owners_.website() : std::nullopt; url && owners_.openURL)
            owners_.openURL(*url);
    };

    // Whatever the menus read rebuilds them on the next idle turn.
    connections_.push_back(sources_.shortcuts.changed.connect([this] { scheduleRebuild(); }));
    connections_.push_back(sources_.rail.changed.connect([this] { scheduleRebuild(); }));
    // The weak pointer is tested inside the posted step, since the bar can be destroyed between
    // the notice and that step's turn on the main queue.
    television_ = sources_.notifications.observe(
        "orlen.televisionModeChanged", [this, life = std::weak_ptr<bool>(alive_)](const Notification&) {
            MainQueue::post([this, life] {
                if (life.expired()) return;
                updateStates();
                scheduleRebuild();
            });
        });
    // A television plugged in or out changes whether the move can start.
    if (auto display = Gdk::Display::get_default())
        monitors_ = display->get_monitors()->signal_items_changed().connect(
            [this](guint, guint, guint) { updateStates(); });
    connections_.push_back(sources_.presence.changed.connect([this] { scheduleRebuild(); }));
    // The rate decides both whether normal speed is enabled and what the "Playing at" line says,
    // so the states and the lists need refreshing.
    connections_.push_back(sources_.rate.changed.connect([this] {
        updateStates();
        scheduleRebuild();
    }));
    // Refreshing the states is enough here: the setting shows as a check mark on its action, and
    // no item's text depends on it.
    fullscreenToken_ = ShellSettings::fullscreenOnLaunch.observe(
        sources_.defaults, [this, life = std::weak_ptr<bool>(alive_)](auto&, auto&) {
            MainQueue::post([this, life] {
                if (!life.expired()) updateStates();
            });
        });
    // Built directly and not on an idle turn, so the lists are filled by the time the constructor
    // returns.
    rebuild();
    updateStates();
}

// The signals, the pending idle rebuild and the observers are cut before the members go. The
// actions are removed by name as well, because the action map is shared and would otherwise keep
// offering them.
MenuBar::~MenuBar() {
    *alive_ = false;
    for (auto& c : connections_) c.disconnect();
    idle_.disconnect();
    fullscreenToken_.reset();
    television_.reset();
    monitors_.disconnect();
    for (const char* name : {commandAction, normalSpeedAction, bigScreenAction, fullscreenOnLaunchAction, labelAction})
        actions_->remove_action(name);
}

bool MenuBar::fullscreenOnLaunch() const { return ShellSettings::fullscreenOnLaunch.read(sources_.defaults); }

// Normal speed is enabled at any rate but 1.0, and the big-screen move unless its owner says it is
// not possible. Item comparison does not see these states, so a rebuild alone would not bring them
// up to date.
void MenuBar::updateStates() {
    normalSpeed_->set_enabled(sources_.rate.value.get() != 1.0);
    bigScreen_->set_enabled(!owners_.bigScreenPossible || owners_.bigScreenPossible());
    bool on = fullscreenOnLaunch();
    if (Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(fullscreenOnLaunch_->get_state_variant()).get() != on)
        fullscreenOnLaunch_->set_state(Glib::Variant<bool>::create(on));
    followWindow();
}

void MenuBar::scheduleRebuild() {
    // The waiting idle step reads the state when it runs and so covers this request too: ten
    // changes in one turn cost one rebuild.
    if (idle_.connected()) return;
    idle_ = Glib::signal_idle().connect([this] {
        rebuild();
        return false;
    });
}

// With "open:abc" the id is "abc". An id or room address that is no longer listed ends the call
// without trying the table, so choosing a stale item does nothing.
void MenuBar::choose(const std::string& command) {
    if (command.starts_with(openPrefix)) {
        std::string id = command.substr(std::string(openPrefix).size());
        for (const auto& c : sources_.presence.channels())
            if (c.id == id) {
                sources_.channels.open(c);
                return;
            }
        return;
    }
    if (command.starts_with(sonosPrefix) && owners_.sonos) {
        // Rooms are told apart by their address.
        std::string ip = command.substr(std::string(sonosPrefix).size());
        for (const auto& room : owners_.sonos->rooms.get())
            if (room.ip == ip) {
                // Copied first, so the room stays valid should sending change the list the loop is
                // walking.
                SonosRooms::Room chosen = room;
                owners_.sonos->send(chosen);
                return;
            }
        return;
    }
    if (auto it = commands_.find(command); it != commands_.end()) it->second();
}

// Describes the bar from scratch without touching a live menu; the order here is the order on
// screen. A section's index becomes part of its list key in rebuild(), so an optional section that
// appears or goes shifts the later ones to other keys, and their lists are then edited to match.
std::vector<std::pair<std::string, MenuBar::Sections>> MenuBar::menus() const {
    using A = ShortcutAction;
    const auto& store = sources_.shortcuts;
    // The builders differ in what a click runs: perform goes through the shortcut dispatcher,
    // bound runs a command of the table but shows the action's chord, and plain shows no chord.
    auto perform = [&](const std::string& label, A action) {
        return Item{label, performPrefix + ShortcutActions::rawValue(action), accel(store, action), std::nullopt};
    };
    auto bound = [&](const std::string& label, const std::string& command, A action) {
        return Item{label, command, accel(store, action), std::nullopt};
    };
    auto plain = [](const std::string& label, const std::string& command) {
        return Item{label, command, std::nullopt, std::nullopt};
    };
    auto tile = [&](const std::string& label, const std::string& action) { return plain(label, tilePrefix + action); };
    auto has = [&](const char* command) { return commands_.contains(command); };
    std::vector<std::pair<std::string, Sections>> bar;

    // The application menu.
    Sections app;
    std::vector<Item> remote;
    for (auto& extra : owners_.siriRemote)
        if (has(extra.command.c_str())) remote.push_back(plain(extra.label, extra.command));
    if (!remote.empty()) app.push_back(remote);
    if (has("checkForUpdates")) {
        std::vector<Item> updates{plain("Check for Updates\u2026", "checkForUpdates")};
        // The command is empty because the submenu key decides here; makeItem() links the owner's
        // own menu to this item.
        if (owners_.softwareUpdate)
            updates.push_back(Item{"Software Update", "", std::nullopt, std::string(softwareUpdateKey)});
        app.push_back(updates);
    }
    std::vector<Item> appEnd;
    if (has("settings")) appEnd.push_back(plain("Settings\u2026", "settings"));
    if (has("quit")) appEnd.push_back(plain("Quit Orlen Player", "quit"));
    if (!appEnd.empty()) app.push_back(appEnd);
    // A menu's title is also its key in lists_, so two menus must not share a title, nor may one
    // equal a submenu key.
    bar.emplace_back("Orlen", app);

    // File: the household's two items.
    std::vector<Item> family;
    if (has("addFolder")) family.push_back(bound("Add a folder to share\u2026", "addFolder", A::addFolder));
    if (has("findFamily")) family.push_back(bound("Look for family now", "findFamily", A::findFamily));
    if (!family.empty()) bar.emplace_back("File", Sections{family});

    // Play.
    Sections play;
    play.push_back({tile("Play or Pause", "playPause")});
    play.push_back({tile("Rewind a Minute", "rewind"), tile("Jump Ahead a Minute", "forward"),
                    tile("Back 10 Seconds", "backShort"), tile("Ahead 10 Seconds", "forwardShort")});
    // "speed-reset" is not in the command table; makeItem() gives it an action of its own. The
    // last line holds the rate in its text, so a new rate makes the item unequal and gets it
    // replaced.
    play.push_back({tile("Play Faster", "speedUp"), tile("Play Slower", "speedDown"),
                    Item{"Normal Speed (1x)", "speed-reset", std::nullopt, std::nullopt},
                    Item{"Playing at " + sources_.rate.display(), "", std::nullopt, std::nullopt}});
    std::vector<Item> screen{tile("Full Screen in the Player", "fullscreen")};
    if (has("bigScreen"))
        screen.push_back(bound(sources_.television.active() ? "Bring Orlen Back from the Big Screen"
                                                            : "Move Orlen to the Big Screen",
                               "bigScreen", A::bigScreen));
    play.push_back(screen);
    if (owners_.sonos)
        play.push_back({Item{"Play the Library on a Sonos", "", std::nullopt, std::string(sonosSubmenu)},
                        plain("Look for Sonos Speakers", "lookForSonos")});
    bar.emplace_back("Play", play);

    // Channels.
    Sections channels;
    std::vector<Item> go{bound("Library", "library", A::library), bound("Channels", "channels", A::channels),
                         bound("Back to Home", "backToChannels", A::backToChannels)};
    // has() could not tell whether there is a palette, because a "perform:" command exists for
    // each shortcut action; a separate value says so.
    if (owners_.jumpPalette) go.push_back(perform("Jump To\u2026", A::jump));
    channels.push_back(go);
    channels.push_back({bound(sources_.rail.collapsed.get() ? "Show Sidebar" : "Hide Sidebar", "toggleSidebar",
                              A::toggleSidebar),
                        bound("Reload the Channel", "reloadChannel", A::reloadChannel)});
    channels.push_back({bound("Full Screen On or Off", "toggleFullScreen", A::toggleFullScreen)});
    channels.push_back({perform("Previous Channel", A::previousChannel), perform("Next Channel", A::nextChannel),
                        perform("Cursor Into the Channels", A::focusChannels),
                        perform("Cursor Back to the Sidebar", A::focusSidebar)});
    channels.push_back({Item{"More Channels", "", std::nullopt, std::string("more-channels")}});
    channels.push_back({Item{"Always Open in Full Screen", "fullscreen-on-launch", std::nullopt, std::nullopt}});
    std::vector<Item> sync;
    if (has("pushSignIns")) sync.push_back(plain("Push Sign-ins to Marivone", "pushSignIns"));
    if (has("pullSignIns")) sync.push_back(plain("Pull Sign-ins from Marivone", "pullSignIns"));
    if (has("exportSignIns")) sync.push_back(plain("Export Sign-ins\u2026", "exportSignIns"));
    if (has("importSignIns")) sync.push_back(plain("Import Sign-ins\u2026", "importSignIns"));
    if (!sync.empty()) channels.push_back(sync);
    bar.emplace_back("Channels", channels);

    if (has("hub")) bar.emplace_back("Window", Sections{{plain("Orlen Home", "hub")}});

    // Help.
    Sections help;
    std::vector<Item> first;
    if (has("checkForUpdates")) first.push_back(plain("Check for Updates\u2026", "checkForUpdates"));
    if (has("settings")) first.push_back(plain("Settings\u2026", "settings"));
    if (!first.empty()) help.push_back(first);
    std::vector<Item> second;
    if (has(CommandTable::keyboardShortcuts))
        second.push_back(plain(CommandTable::find(CommandTable::keyboardShortcuts)->title, CommandTable::keyboardShortcuts));
    second.push_back(plain("Reload the Channel", "reloadChannel"));
    help.push_back(second);
    std::vector<Item> third;
    // The support and website commands are in the table in any case, so their slots are tested
    // here and not the table.
    if (owners_.supportPage && owners_.openURL) third.push_back(plain("Contact Support\u2026", "support"));
    if (has("whatsNew")) third.push_back(plain("What's New", "whatsNew"));
    if (owners_.website && owners_.openURL) third.push_back(plain("Orlen Player Website", "website"));
    if (has("sendFeedback")) third.push_back(plain("Send Feedback\u2026", "sendFeedback"));
    if (!third.empty()) help.push_back(third);
    bar.emplace_back("Help", help);
    return bar;
}

// An unknown key yields no sections. For the speakers the order of the tests matters: waiting for
// the local network is told first, then the rooms found, and only without rooms whether the search
// has finished or is still going on.
MenuBar::Sections MenuBar::submenu(const std::string& key) const {
    if (key == sonosSubmenu) {
        if (!owners_.sonos) return {};
        const SonosRooms& sonos = *owners_.sonos;
        auto line = [](const std::string& text) { return Item{text, "", std::nullopt, std::nullopt}; };
        if (sonos.waitingForLocalNetwork.get())
            return {{line("Choose Continue on Share with family on this network to look for speakers")}};
        if (!sonos.rooms->empty()) {
            std::vector<Item> rooms;
            for (const auto& room : sonos.rooms.get())
                rooms.push_back(Item{room.name, sonosPrefix + room.ip, std::nullopt, std::nullopt});
            return {rooms, {Item{"Stop the Sonos", "stopSonos", std::nullopt, std::nullopt}}};
        }
        return {{line(sonos.searched.get() ? "No Sonos found on this network" : "Looking for speakers\u2026")}};
    }
    if (key != "more-channels") return {};
    // Built-ins, then the user's sites, that are not on home.
    std::set<std::string> onHome;
    for (const auto& c : sources_.presence.visible()) onHome.insert(c.id);
    std::vector<Item> items;
    for (const auto& c : sources_.presence.channels())
        if (!onHome.contains(c.id)) items.push_back(Item{c.name, openPrefix + c.id, std::nullopt, std::nullopt});
    // When each channel is on home this is one section without items, not an empty list of
    // sections, so the submenu keeps its structure.
    return {items};
}

// Creates the menu on first use and returns the same object afterwards, so an item linked to it
// shows later edits without being made again.
Glib::RefPtr<Gio::Menu> MenuBar::menuFor(const std::string& key) {
    auto& entry = lists_[key];
    if (!entry.first) entry.first = Gio::Menu::create();
    return entry.first;
}

// The software-update case has to come first, since it links a menu kept by its owner while other
// submenu keys lead to menus in lists_. Commands that need an enabled or checked state of their
// own get their own action; the rest share one action with the command as its target.
Glib::RefPtr<Gio::MenuItem> MenuBar::makeItem(const Item& item) {
    if (item.submenu && *item.submenu == softwareUpdateKey && owners_.softwareUpdate)
        return Gio::MenuItem::create(item.label, owners_.softwareUpdate);
    if (item.submenu) return Gio::MenuItem::create(item.label, menuFor(*item.submenu));
    auto made = Gio::MenuItem::create(item.label, "");
    if (item.command == "speed-reset") {
        made->set_action(std::string("app.") + normalSpeedAction);
    } else if (item.command == "bigScreen") {
        made->set_action(std::string("app.") + bigScreenAction);
    } else if (item.command == "fullscreen-on-launch") {
        made->set_action(std::string("app.") + fullscreenOnLaunchAction);
    } else if (!item.command.empty()) {
        made->set_action_and_target(std::string("app.") + commandAction,
                                    Glib::Variant<Glib::ustring>::create(item.command));
    } else {
        made->set_action(std::string("app.") + labelAction);
    }
    if (item.accel) made->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(*item.accel));
    return made;
}

// shown must mirror the menu position for position, as an index found in one is used on the other.
// Going from A, B, C to A, X keeps A, replaces B at 1 and then removes index 2.
void MenuBar::sync(Gio::Menu& menu, std::vector<Item>& shown, const std::vector<Item>& wanted) {
    // Item by item: an equal item stays, a different one is replaced in place.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (i < shown.size() && shown[i] == wanted[i]) continue;
        if (i < shown.size()) menu.remove(static_cast<int>(i));
        menu.insert_item(static_cast<int>(i), makeItem(wanted[i]));
    }
    // The surplus is removed from the end backwards, so the indexes still to be removed stay
    // valid.
    for (size_t i = shown.size(); i > wanted.size(); --i) menu.remove(static_cast<int>(i - 1));
    shown = wanted;
}

// Returns whether any list was edited. Sections are brought up to date before the list that links
// them, and the bar itself comes last, so a link is made to a menu that already has its content.
bool MenuBar::rebuild() {
    // This call does the work of a rebuild still waiting for its idle turn, so that one is
    // dropped.
    idle_.disconnect();
    bool changed = false;
    auto syncList = [&](const std::string& key, const std::vector<Item>& wanted) {
        // These references are held while makeItem() may add a list through menuFor(), so lists_
        // has to be a container whose entries stay in place on insertion.
        auto& [menu, shown] = lists_[key];
        if (!menu) menu = Gio::Menu::create();
        if (shown == wanted && menu->get_n_items() == static_cast<int>(wanted.size())) return;
        sync(*menu, shown, wanted);
        changed = true;
    };
    // Sections are lists whose items link a section rather than a submenu.
    std::function<void(const std::string&, const Sections&)> syncSections = [&](const std::string& key,
                                                                                const Sections& sections) {
        std::vector<Item> sectionItems;
        for (size_t i = 0; i < sections.size(); ++i) {
            std::string sectionKey = key + "/" + std::to_string(i);
            syncList(sectionKey, sections[i]);
            for (const auto& item : sections[i])
                // The owner's submenu is kept by its owner.
                if (item.submenu && *item.submenu != softwareUpdateKey) syncSections(*item.submenu, submenu(*item.submenu));
        }
        auto& [menu, shown] = lists_[key];
        if (!menu) menu = Gio::Menu::create();
        std::vector<Item> wanted;
        // Three sections of "Help" give links to "Help/0" through "Help/2". The links depend on
        // the number of sections alone, so a menu is relinked when that number changes and not
        // when an item inside a section does.
        for (size_t i = 0; i < sections.size(); ++i) wanted.push_back(Item{"", "", std::nullopt, key + "/" + std::to_string(i)});
        if (shown == wanted) return;
        while (menu->get_n_items() > 0) menu->remove(0);
        for (auto& w : wanted) menu->append_section(lists_[*w.submenu].first);
        shown = wanted;
        changed = true;
    };
    std::vector<Item> top;
    for (auto& [title, sections] : menus()) {
        syncSections(title, sections);
        // The title serves as the submenu key, so makeItem() links the menu that syncSections()
        // has just filled under it.
        top.push_back(Item{title, "", std::nullopt, title});
    }
    syncList("", top);
    // Counts the rebuilds that edited something; one that finds no difference leaves the number
    // alone.
    if (changed) ++rebuilds_;
    followWindow();
    return changed;
}

// One window is followed at a time, through a borrowed pointer. Handlers on an earlier window stay
// connected, but followWindow() acts on whichever window is current.
void MenuBar::attach(Gtk::ApplicationWindow& window) {
    window_ = &window;
    window.property_fullscreened().signal_changed().connect(sigc::track_object(
        [this, life = std::weak_ptr<bool>(alive_)] {
            if (!life.expired()) followWindow();
        },
        *this));
    // The pointer is cleared when its window is destroyed, or followWindow() would use a dead
    // object. The comparison keeps the end of an earlier window from clearing a newer one.
    window.signal_destroy().connect(sigc::track_object(
        [this, &window, life = std::weak_ptr<bool>(alive_)] {
            if (!life.expired() && window_ == &window) window_ = nullptr;
        },
        *this));
    followWindow();
}

// The bar shows only when neither full screen nor television mode is on. Before attach() and after
// the window's end there is nothing to update.
void MenuBar::followWindow() {
    if (!window_) return;
    bool show = !window_->is_fullscreen() && !sources_.television.active();
    if (window_->get_show_menubar() != show) window_->set_show_menubar(show);
}

}  // namespace orlen
