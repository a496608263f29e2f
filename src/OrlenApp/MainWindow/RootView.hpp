#pragma once
// The whole content of the main window. It picks the navigation chrome (the
// sidebar rail, top tabs or the top-shelf home), the surface (channels or the
// household library), lays the edge hover strip and the floating sidebar over
// a full-screen channel, and hands the window facts to every view below it.
// The panes other subsystems draw come through slots; an empty slot leaves its
// place out (or shows a plain stand-in for a surface).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "MainWindow/BarReveal.hpp"
#include "MainWindow/NavStyle.hpp"
#include "MainWindow/RootLayout.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

class ChannelState;
class ChannelsView;
class RailState;
class SlideFade;
class WindowFullscreenObserver;
struct ChannelPages;
struct Palette;

// How the sidebar is asked to draw itself.
struct SidebarFlags {
    bool compact = false;
    bool floating = false;
    bool rounded = false;
    bool operator==(const SidebarFlags&) const = default;
};

class RootView;

struct RootSlots {
    std::function<Gtk::Widget*(const SidebarFlags& flags, const Palette& palette)> sidebar;  // OrlenRail
    std::function<Gtk::Widget*(const Palette& palette)> topTabs;                             // TopTabs
    std::function<Gtk::Widget*(const Palette& palette)> topShelfHome;                        // TopShelfHome
    // LibraryDetail without its mode picker (`detail`, the rail) or LibraryWindow.
    std::function<Gtk::Widget*(bool detail)> library;
    std::function<Gtk::Widget*()> statusBar;  // MeshStatusBar
    // Layers over the content (the library player overlay); each widget
    // decides itself when it shows and takes the pointer.
    std::function<Gtk::Widget*()> playerOverlay;
    // The attention sheet's content.
    std::function<Gtk::Widget*()> attention;
    // Set by the root view each time it comes on screen: any part of the
    // library that needs the user's attention calls it to open the sheet.
    std::function<void()> openAttention;
    // The verification hooks the environment asks for, scheduled each time
    // the root view is put on screen.
    std::function<void(RootView& root)> scheduleVerificationHooks;
    static RootSlots& shared();
};

class RootView : public Gtk::Box {
public:
    static constexpr double restoreDelay = 0.4;

    struct Options {
        EnvMap environment = Environment::current();
        Defaults* defaults = nullptr;                  // standard when null
        std::function<bool()> televisionActive;        // AppHooks' when empty
        std::function<void()> restoreWindow;           // WindowMemory::restore when empty
        std::function<void()> refreshPresence;         // ChannelPresence::shared().refresh() when empty
        std::function<void()> startServices;           // the channel pool's adapting when empty
        BarReveal::Schedule barSchedule = BarReveal::mainQueue();
    };

    RootView(ChannelState& channels, RailState& rail, ChannelPages& pages, RootSlots& slots, Options options);
    RootView(ChannelState& channels, RailState& rail);
    ~RootView() override;

    // True when the launch carries no verification or window-opening variable:
    // no name begins "ORLEN_VERIFY" and none is "ORLEN_OPEN_SETTINGS" or
    // "ORLEN_OPEN_ATTENTION".
    static bool restoresWindow(const EnvMap& environment);

    NavStyle navStyle() const;
    const RootLayout& layout() const { return layout_; }
    WindowFacts& facts() { return facts_; }
    ChannelsView& channelsView() { return *channels_; }
    WindowFullscreenObserver& observer() { return *observer_; }
    Gtk::Widget& edgeStrip() { return *strip_; }
    SlideFade& floatingSidebar() { return *floating_; }
    // The sidebar standing in the layout, when there is one.
    Gtk::Widget* sidebar() const { return sidebar_; }
    int appearances() const { return appearances_; }
    bool restoreQueued() const { return restoreTimer_.active(); }

    // Presents the attention sheet (a modal window over the main window).
    void openAttention();
    bool attentionShown() const { return attentionWindow_ != nullptr; }

    // Reads the state again now (it also does so on every change).
    void update();

private:
    struct Structure {
        NavStyle nav;
        RootLayout::Surface surface;
        bool sidebarInLayout, sidebarCompact, tabsShown, shelfHomeButton;
        bool dark;
        bool operator==(const Structure&) const = default;
    };
    RootInputs inputs() const;
    void rebuild();
    Gtk::Widget* librarySurface(bool detail);
    Gtk::Widget* divider(Gtk::Orientation orientation);
    void updateFloating();
    void appear();
    void stateChanged();
    void followAppearance();
    bool dark() const { return dark_; }

    ChannelState& channelState_;
    RailState& rail_;
    ChannelPages& pages_;
    RootSlots& slots_;
    Options options_;
    Defaults& defaults_;
    WindowFacts facts_;
    RootLayout layout_;
    std::optional<Structure> structure_;
    bool dark_ = false;

    Gtk::Overlay* overlay_ = nullptr;
    Gtk::Box* content_ = nullptr;
    std::unique_ptr<ChannelsView> channels_;
    Gtk::Widget* sidebar_ = nullptr;
    Gtk::Box* strip_ = nullptr;
    SlideFade* floating_ = nullptr;
    std::optional<SidebarFlags> floatingFlags_;
    double floatingLinger_ = RootLayout::railLinger;
    WindowFullscreenObserver* observer_ = nullptr;
    Gtk::Window* attentionWindow_ = nullptr;

    std::optional<std::string> lastActive_;
    bool lastShowing_ = true;
    int appearances_ = 0;
    ScopedTimer restoreTimer_;
    std::vector<sigc::connection> connections_;
    sigc::connection appearance_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
    Defaults::Token navToken_;
};

}  // namespace orlen
