#pragma once
// The wide sidebar of the main window (236 points): the search field and the
// close button, the Home row, one block per section in the user's order (TV
// channels with the hubs nested under them, music channels, Recently watched,
// Coming soon, Cloud, Library), and the place of the account row at the foot.
// It draws its background and card chrome by where the main window puts it
// (docked, floating, rounded) and, floating with "orlen.sidebarHeight" at
// "responsive", takes only its rows' height.
//
// The blocks are rebuilt once per change of what they read (the channels, the
// history, the library, the sections' own state); the pointer's hover and the
// remote's focus only restyle the rows already drawn. A header's click opens
// or closes its section's rows with a 0.18-s ease-in-out, and a new channel
// order springs each channel row from where it stood to its new place. The collapsed sections,
// the expanded hubs and the section order are read from the preferences when
// the sidebar is made and written through on every change. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include "ChannelModel/Channel.hpp"
#include "Home/MoveDrop.hpp"
#include "MediaShell/LibraryViewModel.hpp"
#include "MediaShell/Palette.hpp"
#include "Motion/Motion.hpp"
#include "Platform/Defaults.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailSections.hpp"
#include "RailView/RailMenu.hpp"
#include "RailView/RailPieces.hpp"
#include "RailView/RailRowFrame.hpp"

namespace orlen {

class ChannelIcons;
class ChannelPresence;
class ChannelState;
class RailState;
class RemoteRailBridge;
class RecentlyWatched;
class SettingsOpener;
class ShellState;
class ShortcutStore;

class OrlenRail : public Gtk::Box {
public:
    static constexpr int wideWidth = 236;
    // What a row's menu is read as when the row has no title of its own.
    static constexpr const char* sidebarMenuName = "Sidebar";
    static constexpr double topInset = 12;  // GTK's title bar stands above the content

    struct Parts {
        ShellState& shell;
        ChannelState& channels;
        RailState& rail;
        ChannelPresence& presence;
        ChannelIcons& icons;
        RecentlyWatched& recent;
        RailFocus& focus;
        ShortcutStore& shortcuts;
        Defaults& defaults;
        // The Settings window: the sidebar's menu opens it, "Connect a service" on its folders.
        SettingsOpener& settings;
        // The nest style in force, beating the stored one when it names a style.
        std::optional<std::string> forcedNestStyle{};
        // Opens the service picker over the window.
        std::function<void()> showPicker{};
        // The library's folder picker; the "Add a folder" row is drawn only when set.
        std::function<void()> addFolder{};
        // The remote's walk: filled while this sidebar is on screen.
        RemoteRailBridge* bridge = nullptr;
        // What the Dropbox source tells the cloud rows: whether its listing
        // runs, the signed-in account's e-mail, and a signal when either changes.
        struct Dropbox {
            std::function<bool()> scanning;
            std::function<std::optional<std::string>()> account;
            sigc::signal<void()>* changed = nullptr;
        };
        Dropbox dropbox{};
        // Makes the account row for the foot of the sidebar; none leaves the foot empty.
        std::function<Gtk::Widget*(const Palette&)> accountRow{};
        // The time line of the sidebar's animations, in seconds; none is the monotonic clock.
        std::function<double()> clock{};
    };
    using Chrome = RailChrome;

    OrlenRail(Parts parts, Chrome chrome, const Palette& palette);
    ~OrlenRail() override;

    // Builds the blocks again now (it also does so once per change it reads).
    void rebuild();
    int rebuilds() const { return rebuilds_; }

    // The place where the account row goes.
    Gtk::Box& accountSlot() { return account_; }
    // The sidebar's own menu (a secondary click where no row or header has one).
    RailMenu& railMenu() { return *railMenu_; }
    // Opens it at (`x`, `y`) of the sidebar, unless a row or header there has its own menu.
    bool secondaryClick(double x, double y);
    Gtk::Entry& searchField() { return search_; }
    Gtk::Button& closeButton() { return close_; }

    // The row drawn under `key` ("row:Home", "ch:netflix"...), if any.
    RailRowFrame* row(const std::string& key) const;
    // The keys of the rows drawn, top to bottom.
    std::vector<std::string> rowKeys() const;
    // The header of a section, if its block is drawn with one.
    RailRowFrame* header(const std::string& sectionKey) const;
    // The keys of the section blocks drawn, in order.
    std::vector<std::string> blocks() const;
    // A row's text as shown (a channel's name, a plain row's title).
    std::string rowTitle(const std::string& key) const;

    const std::vector<std::string>& sectionOrder() const { return sectionOrder_; }
    const std::set<std::string>& collapsed() const { return collapsed_; }
    const std::set<std::string>& expandedParents() const { return expanded_; }
    const std::optional<std::string>& hoveredRow() const { return hovered_; }
    const std::optional<std::string>& draggingID() const { return draggingID_; }
    const std::optional<std::string>& dropOver() const { return dropOver_; }
    const std::optional<std::string>& sectionDropOver() const { return sectionDropOver_; }
    NestStyle nestStyle() const;

    // Collapses or expands a section by title and stores the set, at once (the header's menu).
    void toggleSection(const std::string& title);
    // A header's click: the same, with the section's rows closing or opening
    // over `collapseCurve`.
    void headerClicked(const std::string& sectionKey);
    static MotionCurve collapseCurve() { return MotionCurve::easeInOut(0.18); }
    // The spring that carries channel rows to a new order.
    static MotionCurve reorderSpring() { return MotionCurve::spring(0.3, 0.85); }
    // The rows under a section's header as drawn (open, opening or closing), if any.
    RailSectionBody* sectionBody(const std::string& sectionKey) const;
    // True while a section opens or closes or a row springs.
    bool moving() const { return driver_.running(); }
    // The pointer entering or leaving a row.
    void hoverRow(const std::string& key, bool inside);
    // A drag over a header ("section:" + key targets) and its drop.
    void headerHover(const std::optional<std::string>& target);
    void headerDrop(const std::string& dragged, const std::string& sectionKey);
    // A drag of a channel row starting and ending (dropped, let go or cancelled).
    void channelDragBegan(const std::string& id);
    void channelDragEnded();
    void channelHover(const std::optional<std::string>& id);
    void channelDrop(const std::string& dragged, const std::string& target);
    // The disclosure chevron of a hub's row.
    void toggleExpanded(const std::string& id);
    // The chevron button of a hub's row, when drawn.
    Gtk::Button* chevron(const std::string& id) const;

    // The menu a row or header offers now, as labels, and choosing one of them.
    std::vector<std::string> menuLabels(const std::string& key) const;
    bool choose(const std::string& key, const std::string& label);
    // Opens the row's or header's menu as a popup at its middle.
    bool openMenu(const std::string& key);
    Gtk::PopoverMenu* menu() const { return menuPopover_.get(); }

    // A row's action, as a click runs it.
    bool activate(const std::string& key);
    // A library row's count text and a row's opacity as drawn.
    std::string rowCount(const std::string& key) const;
    double rowOpacity(const std::string& key) const;
    // The hub chips drawn under a parent, in order, by channel id.
    std::vector<std::string> chips(const std::string& parentID) const;
    Gtk::Button* chip(const std::string& id) const;

    // The rows the remote walks, in walking order, each with the drawn row's
    // key and action (the search field, Home and the headers are not walked).
    std::vector<RailFocus::Row> focusRows();
    // Fills the bridge's walk with this sidebar (on screen) and empties it
    // (off screen, when this sidebar filled it last).
    void armRemoteBridge();
    void disarmRemoteBridge();

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Entry {
        std::string label;
        std::function<void()> act;
    };
    struct Row {
        RailRowFrame* frame = nullptr;
        std::string title;
        std::function<void()> act;                    // the click
        std::function<std::vector<Entry>()> entries;  // the context menu
        std::optional<Channel> channel;               // a channel row's channel
        bool nestedRow = false;
        Gtk::Button* chevron = nullptr;
        std::string count;             // a library row's count text
        Gtk::Widget* content = nullptr;
    };

    bool responsive() const;
    double now() const;
    // The channel rows in `body` are laid out: their places are noted, and
    // the rows of a new order spring from where they stood.
    void bodyLaidOut(RailSectionBody& body);
    // Off screen: every motion jumps to its end.
    void finishMotion();
    // One frame of the sections' and rows' motion; true while anything moves.
    bool frame();
    // The channels' order as the rows were last built from it.
    std::string channelOrder() const;
    // Lays the rows out for the stored height ("orlen.sidebarHeight").
    void applyHeight();
    void scheduleRebuild();
    // A change of the channels: only the sign-in marks are redrawn when nothing
    // else that the rows show changed.
    void presenceChanged();
    std::string presenceShape() const;
    // What the rows show of the shell's state (the search, the library's
    // selection and mode, each library's name, reach and count): a sweep
    // that changed none of it leaves the rows as they are.
    std::string shellShape() const;
    void restyle();
    void restyleMarks();
    void addRow(Row row);
    void listen();
    std::optional<std::string> rowAt(double x, double y);
    // The channel row ("ch:" key) or header ("section:" key) at (`x`, `y`) of the blocks:
    // what a drag there carries, or a drop there lands on.
    std::optional<std::string> movableAt(double x, double y);
    // The drop area that `key` (from `movableAt`) stands for.
    MoveDrop dropArea(const std::string& key);
    RailRowFrame* movable(const std::string& key) const;
    // The drag moving over `key` (none: off every row): the outline moves with it, and the
    // row or header it leaves and the one it enters are told.
    void dropOn(const std::optional<std::string>& key);
    void dropOver(const std::optional<std::string>& key, bool on);
    // The channel row or header a drag is over now.
    std::optional<std::string> dropKey_;
    // The channel row or header a drag is starting from.
    std::string dragKey_;
    RailRowFrame& plainRow(const std::string& title, const std::string& symbol, bool on, bool muted,
                           std::function<void()> action, const std::string& tooltip = {});
    // `underParent` false: a nested channel whose parent has no row, drawn at the top level.
    void channelRow(const Channel& channel, bool flat, const std::optional<Channel>& badge, bool underParent = true);
    void sectionBlock(const std::string& key);
    void sectionHeader(const std::string& key, std::size_t count, std::vector<Entry> entries);
    void simpleRow(const std::string& key, const std::string& title, const std::optional<Channel>& channel,
                   const std::string& symbol, bool dim, std::function<void()> action, const std::string& tooltip);
    std::vector<Entry> channelEntries(const Channel& channel, bool nestedRow);
    void libraryRow(const LibraryViewModel::PeerStatus& peer, bool cloud);
    void nestedRows(const Channel& parent, const std::vector<Channel>& children, NestStyle style);
    Gtk::Button& hubChip(const Channel& channel, bool iconOnly);
    // The actions a row and its walk share.
    void openRecent(const std::string& channelID, const std::string& url);
    void selectLibrary(const std::string& name);
    void pressLibraryMode(LibraryViewModel::Mode row);
    void connectService();
    std::optional<Channel> catalogChannel(const std::string& id) const;
    bool dropboxScanning() const;
    // What the walk follows: the visible ids, the history's keys, the
    // collapsed titles and the section order.
    std::string watched() const;
    void setOverride(const std::string& id, std::optional<bool> signedIn);
    void closeMenu();
    std::vector<Channel> tvChannels() const;
    // The TV channels while `rebuild` makes the blocks (read once for all their rows).
    std::optional<std::vector<Channel>> buildingTv_;
    std::vector<Channel> musicChannels() const;
    bool onHome() const;
    void refreshCloseTooltip();
    void searchEdited();

    Parts parts_;
    Chrome chrome_;
    Palette palette_;

    std::set<std::string> collapsed_;
    std::set<std::string> expanded_;
    std::vector<std::string> sectionOrder_;
    std::optional<std::string> hovered_;
    std::optional<std::string> dropOver_;
    std::optional<std::string> draggingID_;
    std::optional<std::string> sectionDropOver_;
    int rebuilds_ = 0;
    bool rebuildQueued_ = false;
    bool echoing_ = false;
    std::string shape_;  // the channels' order, nesting and visibility the rows were built from
    std::string shellShape_;  // shellShape() when the rows were built

    Gtk::ScrolledWindow scroller_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Box topLine_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Box searchBox_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Entry search_;
    Gtk::Button close_;
    Gtk::Box blocks_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Box account_{Gtk::Orientation::VERTICAL, 0};
    Glib::RefPtr<Gtk::CssProvider> css_;
    Glib::RefPtr<Gdk::Display> display_;
    std::string plainButton_;  // the style name of the sidebar's bare buttons

    std::vector<std::string> order_;  // row keys top to bottom
    std::map<std::string, Row> rowsByKey_;
    std::map<std::string, RailRowFrame*> headers_;
    std::map<std::string, std::vector<Entry>> headerEntries_;
    // What a section's menu is read as: its title.
    std::map<std::string, std::string> headerTitles_;
    std::vector<std::string> blockKeys_;
    std::map<std::string, std::vector<std::string>> chipsByParent_;
    std::map<std::string, Gtk::Button*> chips_;
    std::string watched_;
    std::unique_ptr<Gtk::PopoverMenu> menuPopover_;
    std::vector<sigc::connection> connections_;
    Defaults::Token nestStyleWatch_;
    Defaults::Token heightWatch_;
    std::unique_ptr<RailMenu> railMenu_;
    // Where rows go while a block is built: the blocks, or a section's body.
    Gtk::Box* into_ = &blocks_;
    std::map<std::string, RailSectionBody*> bodies_;    // by section title
    std::map<std::string, AnimatedValue> openness_;     // sections opening or closing, by title
    std::map<std::string, AnimatedValue> slides_;       // rows springing to a new place, by row key
    std::map<std::string, double> slideFrom_;           // where rows stood before a new order, till laid out
    std::map<std::string, double> placed_;              // where each channel row was last laid out
    std::string builtOrder_;
    MotionDriver driver_{*this, [this](double) { return frame(); }};
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
