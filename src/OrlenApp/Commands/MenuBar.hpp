#pragma once
// The application's menu bar, one menu model shown in the main window (hidden
// while it is full screen or held by television mode): "Orlen", "File",
// "Play", "Channels", "Window" and "Help". Every title, chord and list is
// computed from the state objects; a change of any of them rebuilds the model
// once, on the next idle turn, replacing only the items that differ. The chord
// an item shows is its action's primary binding in the shortcut store, shown
// through the item's "accel" attribute: the chords are never registered as
// accelerators, the shortcut store's key monitor performs them. Items whose
// owner this build does not have stay out (each owner has its slot below).
// Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <giomm.h>
#include <gtkmm.h>
#include <sigc++/trackable.h>

#include "Mesh/SonosRooms.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Shortcuts/ShortcutAction.hpp"

namespace orlen {

class ChannelPresence;
class ChannelState;
class OrlenMenu;
class PlaybackRate;
class RailState;
class ShortcutStore;
class Television;

class MenuBar : public sigc::trackable {
public:
    // One item as the menus hold it.
    struct Item {
        std::string label;
        std::string command;                  // what choosing it does; empty: a plain disabled row
        std::optional<std::string> accel;     // the chord shown
        std::optional<std::string> submenu;   // the key of the submenu it opens
        bool operator==(const Item&) const = default;
    };
    // A menu or submenu: its sections (dividers between them).
    using Sections = std::vector<std::vector<Item>>;

    struct Sources {
        ShortcutStore& shortcuts;
        ChannelState& channels;
        ChannelPresence& presence;
        RailState& rail;
        PlaybackRate& rate;
        Defaults& defaults;
        OrlenMenu& relay;
        Television& television;
        // Where television mode's changes are heard.
        NotificationCenter& notifications;
    };
    // The owners of items outside the shell. Empty: the items stay out.
    struct Owners {
        // The app actions of the "perform:" items and Reload, through the key
        // router once start-up has made it (empty: those items do nothing).
        std::function<void(ShortcutAction)> perform;
        std::function<void()> quit;
        std::function<void()> settings;
        std::function<void()> keyboardShortcuts;  // Settings on its Keyboard pane
        std::function<void()> showHub;          // "Orlen Home": shows the hub window
        std::function<void()> wakeHub;          // wakes a hub asleep after a launch that opened files
        std::function<void()> checkForUpdates;  // the updater
        // The "Software Update" submenu, after "Check for Updates…" (its
        // owner keeps its items and their states).
        Glib::RefPtr<Gio::MenuModel> softwareUpdate;
        std::function<void(const std::string& url)> openURL;
        std::function<std::optional<std::string>()> supportPage;  // the Help targets
        std::function<std::optional<std::string>()> website;
        std::function<void()> whatsNew;
        std::function<void()> sendFeedback;     // the feedback composer
        std::function<void()> addFolder;        // the household mesh
        std::function<void()> findFamily;
        std::function<void()> pushSignIns;      // sign-in sync's send and copy
        std::function<void()> pullSignIns;
        std::function<void()> exportSignIns;    // the sign-ins file
        std::function<void()> importSignIns;
        std::function<void()> jumpPalette;      // present: "Jump To…" is listed
        std::function<void()> bigScreen;        // television mode's move
        std::function<bool()> bigScreenPossible;  // none: always possible
        // Items an owner titles itself: the Apple TV remote's two items,
        // first in the application menu (after About, when there is one).
        struct Extra {
            std::string label;
            std::string command;
            std::function<void()> run;
        };
        std::vector<Extra> siriRemote;
        // The Play menu's Sonos rooms ("Play the Library on a Sonos" and
        // "Look for Sonos Speakers"); `localNetworkAsked` chooses between
        // their refresh and `findFamily`.
        SonosRooms* sonos = nullptr;
        std::function<bool()> localNetworkAsked;
    };

    MenuBar(Glib::RefPtr<Gio::ActionMap> actions, Sources sources, Owners owners);
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    Glib::RefPtr<Gio::Menu> model() const { return top_; }
    // Shows the bar in `window` while it is neither full screen nor held by
    // television mode.
    void attach(Gtk::ApplicationWindow& window);

    // What the menus hold now, by menu title in bar order, and the submenus by key.
    std::vector<std::pair<std::string, Sections>> menus() const;
    Sections submenu(const std::string& key) const;

    // Rebuilds now (the idle rebuild calls it); answers whether anything changed.
    bool rebuild();
    // How many rebuilds changed the model.
    int rebuilds() const { return rebuilds_; }
    // Runs the command an item names.
    void choose(const std::string& command);

    // The chord an action's item shows: its primary chord as an accelerator,
    // none when its key has no key equivalent.
    static std::optional<std::string> accel(const ShortcutStore& store, ShortcutAction action);

    static constexpr const char* fullscreenOnLaunchAction = "fullscreen-on-launch";
    static constexpr const char* normalSpeedAction = "menu-normal-speed";
    // Television mode's move: greyed while it can neither start nor leave.
    static constexpr const char* bigScreenAction = "menu-big-screen";
    static constexpr const char* commandAction = "menu";
    // Never enabled: the rows that only tell something ("Playing at 1x").
    static constexpr const char* labelAction = "menu-label";
    // The key of the owner's "Software Update" submenu.
    static constexpr const char* softwareUpdateKey = "software-update";
    static constexpr const char* sonosSubmenu = "sonos-rooms";

private:
    void scheduleRebuild();
    void sync(Gio::Menu& menu, std::vector<Item>& shown, const std::vector<Item>& wanted);
    Glib::RefPtr<Gio::MenuItem> makeItem(const Item& item);
    Glib::RefPtr<Gio::Menu> menuFor(const std::string& key);
    void updateStates();
    void followWindow();
    bool fullscreenOnLaunch() const;

    Glib::RefPtr<Gio::ActionMap> actions_;
    Sources sources_;
    Owners owners_;
    Glib::RefPtr<Gio::Menu> top_;
    Glib::RefPtr<Gio::SimpleAction> command_, normalSpeed_, bigScreen_, fullscreenOnLaunch_, label_;
    sigc::connection monitors_;
    // Every list the bar holds (the top bar "", each menu, section and
    // submenu) with the items it shows now.
    std::map<std::string, std::pair<Glib::RefPtr<Gio::Menu>, std::vector<Item>>> lists_;
    std::vector<std::string> shownMenus_;
    std::map<std::string, std::function<void()>> commands_;
    Gtk::ApplicationWindow* window_ = nullptr;
    std::vector<sigc::connection> connections_;
    // Television mode's news: its item reads "Move…" or "Bring… Back".
    NotificationCenter::Token television_;
    Defaults::Token fullscreenToken_;
    sigc::connection idle_;
    int rebuilds_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
