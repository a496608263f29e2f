#pragma once
// The home screen of the channels surface: a scrolling page with the
// "Channels" title (and "Add a service" when the window has no sidebar), the
// keyboard hint (not on a television), the Up Next row, and the grid of the
// channels the user keeps on home. The grid draws the shared cursor with its
// ring and focus look, scrolls to it, follows the pointer, pops out the
// focused tile in the enlarge style, and publishes its column count so Up and
// Down move by whole rows. Tiles are reordered by dragging one onto another and
// carry a context menu (secondary click, or the Menu key on the cursor's tile);
// the grid's other keys come through the application's key hook.
// The cursor and the keyboard focus are one mark: while the grid shows, the
// cursor's tile holds the window's focus (taken as the cursor moves, or the
// page comes on screen with a cursor), focus arriving on a tile (Tab, a click)
// puts the cursor there, focus moving to anything else takes it away, and a
// cursor cleared (Escape, back to the sidebar) takes the focus off its tile.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include "ChannelKeys/GridFocus.hpp"
#include "Home/HomeTileCell.hpp"
#include "Home/HomeTileGrid.hpp"
#include "Home/MoveDrop.hpp"
#include "Home/TileMenu.hpp"
#include "MediaShell/Palette.hpp"
#include "Motion/Motion.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

class ChannelPresence;
class ChannelState;
class RailFocus;
class ShortcutStore;

class ChannelsHome : public Gtk::ScrolledWindow {
public:
    struct Shared {
        ChannelState& state;
        ChannelPresence& presence;
        RailFocus& railFocus;       // the remote's walk in the sidebar: the grid draws no cursor meanwhile
        ShortcutStore& shortcuts;
        Defaults& defaults;
        LivePages* pages = nullptr;  // the pages a tile menu's blocking switch drops; none drops nothing
        ChannelTile::PictureSource pictures{};  // the tiles' pictures; none draws names on brand colours
        std::shared_ptr<Timeline> timeline{};   // times the tiles' unseen keep; none: the main loop's timers
    };
    struct Options {
        // The selection style in force, beating the stored one (which it
        // leaves as it is); none reads the preference.
        std::optional<std::string> forcedStyle;
        // When the scrolls asked for by scrollWhenShown run after the page comes on screen.
        double scrollHookFirst = 2;
        double scrollHookSecond = 5;
    };
    static constexpr double scrollDuration = 0.15;

    // Asked by "Add a service" to show the service picker for this home;
    // showPicker() stays true until pickerDismissed(). Required.
    using PresentPicker = std::function<void(ChannelsHome& home)>;

    ChannelsHome(const Shared& shared, PresentPicker presentPicker, const Palette& palette, Options options);
    ~ChannelsHome() override;

    // The window facts the root view passes down.
    void setHasRail(bool hasRail);
    void setTelevision(bool television);
    void setPalette(const Palette& palette);
    const Palette& palette() const { return palette_; }
    ChannelPresence& presence() { return presence_; }
    bool hasRail() const { return hasRail_; }
    bool television() const { return television_; }

    // The Up Next row, shown between the hint and the grid.
    void setUpNextRow(Gtk::Widget* row);
    // Whether the service picker asked for by "Add a service" is still open.
    bool showPicker() const { return showPicker_; }
    void pickerDismissed() { showPicker_ = false; }

    // A tile drag in progress (tile reordering); every look is plain meanwhile,
    // and the dragged tile is drawn faded.
    void setDragging(std::optional<std::string> id);
    const GridFocus::Id& dragging() const { return dragging_; }
    // The tile a drag is over: it shows the insertion line or the nest ring.
    const std::optional<std::string>& dropOver() const { return dropOver_; }
    // The drop area of a tile, as its drop target uses it.
    MoveDrop moveDrop(const std::string& channelID);
    // A drag ended without a move (cancelled, dropped elsewhere or on itself).
    void dragEnded();
    // The size of the tile a drag carries.
    static constexpr double dragPreviewWidth = 220;

    // The context menu of a tile, built now, pointing at `x`, `y` in the tile
    // (its middle when none); false when no tile shows the channel.
    bool openMenu(const std::string& channelID, std::optional<std::pair<double, double>> at = std::nullopt);
    Gtk::PopoverMenu* menu() { return menu_.get(); }
    TileMenu& tileMenu() { return tileMenu_; }

    // "tile-" + the channel id: the identity each tile carries and every scroll aims at.
    static std::string tileIdentity(const std::string& channelID) { return "tile-" + channelID; }
    // "enlarge" (exactly) gives the enlarge style, every other text dim.
    GridFocus::Style selectionStyle() const;
    // The cursor as the grid draws it: none while the sidebar holds the focus.
    GridFocus::Id focusCursor() const;
    const GridFocus::Id& hovered() const { return hovered_; }

    // Brings the tile with `identity` to the vertical centre, eased over 0.15 s
    // or at once; false when no tile carries it.
    bool scrollTo(const std::string& identity, bool animated);
    // Each time the page comes on screen, brings the channel's tile to the
    // middle at once, scrollHookFirst seconds later and again at
    // scrollHookSecond (the page may still be laying out at the first).
    void scrollWhenShown(std::string channelID);

    // Whether any look, pop-out, slide or scroll is still on its way.
    bool moving() const;

    // What tests and benchmarks look at.
    HomeTileGrid& grid() { return grid_; }
    // The eased scroll's course (its goal and when it began).
    const AnimatedValue& scrollMotion() const { return scroll_; }
    HomeTileCell* cell(const std::string& channelID);
    Gtk::Label& hint() { return hint_; }
    Gtk::Button& addButton() { return addButton_; }
    Gtk::Label& title() { return title_; }
    // Pointer hover as the tiles report it (enter and leave in any order).
    void pointerEntered(const std::string& id);
    void pointerLeft(const std::string& id);

private:
    // The grid's handlers: its column count, and the part of it on screen.
    void columnsChanged(int columns);
    std::optional<qx::QXRect> gridOnScreen();
    void build();
    void sync();
    void refreshLooks();
    void restyle();
    bool reduceMotion() const;
    void cursorMaybeMoved();
    // Whether the grid is what the page shows: on screen, the channels
    // surface, no channel open and nothing over it.
    bool gridShown() const;
    // The cursor's tile takes the window's focus when it does not hold it; a
    // tile holding it with no cursor lets it go.
    void focusCursorTile();
    // The tile of this grid that is or holds `focus`, if one is.
    HomeTileCell* tileHolding(Gtk::Widget* focus);
    // The window's focus moved: the cursor follows it onto a tile, or goes.
    void windowFocusMoved();
    void watchWindowFocus();
    void afterLayout();
    void scheduleScrollHook();
    void wire(HomeTileCell& cell);
    void closeMenu();
    void releaseKeys();
    bool scrollFrame(double now);

    ChannelState& state_;
    PresentPicker presentPicker_;
    ChannelPresence& presence_;
    RailFocus& railFocus_;
    ShortcutStore& shortcuts_;
    Defaults& defaults_;
    ChannelTile::PictureSource pictures_;
    std::shared_ptr<Timeline> timeline_;
    Palette palette_;
    Options options_;
    std::optional<std::string> shownScrollTarget_;  // the channel scrollWhenShown aims at

    bool hasRail_ = false;
    bool television_ = false;
    bool showPicker_ = false;
    GridFocus::Id hovered_;
    GridFocus::Id dragging_;
    std::optional<std::string> dropOver_;
    TileMenu tileMenu_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
    Glib::RefPtr<Gtk::EventControllerKey> menuKeys_;
    Gtk::Window* keysOn_ = nullptr;  // the window the Menu key and the focus are watched on
    sigc::connection windowFocus_;
    GridFocus::Id lastCursor_;
    GridFocus::Id quietCursor_;  // set from the focus on a tile in view: no scroll to it
    std::optional<std::string> pendingScroll_;  // an identity to scroll to once laid out
    bool pendingAnimated_ = true;

    Gtk::Box page_{Gtk::Orientation::VERTICAL, 18};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Label title_;
    Gtk::Box spacer_;
    Gtk::Button addButton_;
    Gtk::Label hint_;
    Gtk::Box upNext_{Gtk::Orientation::VERTICAL, 0};
    HomeTileGrid grid_{HomeTileGrid::Handlers{[this](int columns) { columnsChanged(columns); },
                                              [this] { return gridOnScreen(); }}};
    Glib::RefPtr<Gtk::CssProvider> css_;
    std::map<std::string, std::unique_ptr<HomeTileCell>> cells_;
    std::vector<std::string> shownOrder_;

    AnimatedValue scroll_{0};
    MotionDriver scrollDriver_;
    ScopedTimer hookFirst_;
    ScopedTimer hookSecond_;
    std::vector<sigc::connection> connections_;
    sigc::connection appearanceConnection_;
    Defaults::Token styleToken_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
