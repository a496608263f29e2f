#pragma once
// The whole content of the main window. It picks the navigation chrome (the
// sidebar rail, top tabs or the top-shelf home), the surface (channels or the
// household library), lays the edge hover strip and the floating sidebar over
// a full-screen channel, and hands the window facts to every view below it.
// The panes other subsystems draw come from RootPanes; a pane that is not
// there leaves its place out (or shows a plain stand-in for a surface).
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
#include "Platform/MainQueue.hpp"

namespace orlen {

class ChannelScreens;
class ChannelState;
class ChannelsView;
class NotificationCenter;
class RailState;
class SlideFade;
class Television;
class WindowFullscreenObserver;
class ChannelPages;
struct ChannelObjects;
struct Palette;

// How the sidebar is asked to draw itself.
struct SidebarFlags {
    bool compact = false;
    bool floating = false;
    bool rounded = false;
    bool operator==(const SidebarFlags&) const = default;
};

class RootView;

// The panes other subsystems draw in the main window. Each answers a managed
// widget, or null when its subsystem is not part of this build.
class RootPanes {
public:
    virtual ~RootPanes() = default;
    virtual Gtk::Widget* sidebar(const SidebarFlags& flags, const Palette& palette) = 0;  // OrlenRail
    virtual Gtk::Widget* topTabs(const Palette& palette) = 0;                             // TopTabs
    virtual Gtk::Widget* topShelfHome(const Palette& palette) = 0;                        // TopShelfHome
    // LibraryDetail without its mode picker (`detail`, the rail) or LibraryWindow.
    virtual Gtk::Widget* library(bool detail) = 0;
    virtual Gtk::Widget* statusBar() = 0;  // MeshStatusBar
    // A layer over the content (the library player overlay); it decides
    // itself when it shows and takes the pointer.
    virtual Gtk::Widget* playerOverlay() = 0;
    // A host of no size for pages read off screen, kept in the shown window
    // (nothing of it is on screen or under the pointer); null when none.
    virtual Gtk::Widget* probeHost() = 0;
    // The attention sheet's content.
    virtual Gtk::Widget* attention() = 0;
    // The verification hooks the environment asks for, scheduled each time
    // the root view is put on screen.
    virtual void scheduleVerificationHooks(RootView& root) = 0;
};

// Any part of the library that needs the user's attention asks here; the root
// view that came on screen last opens the attention sheet.
class AttentionRequests {
public:
    void request() {
        if (handler_) handler_();
    }

private:
    friend class RootView;
    std::function<void()> handler_;
};

// Puts the main window back to its remembered frame and full screen once the
// root view is on screen; the application implements it.
class WindowRestore {
public:
    virtual ~WindowRestore() = default;
    virtual void restoreWindow() = 0;
};

// What a root view is made over besides the navigation states.
struct RootServices {
    ChannelPages& pages;
    ChannelScreens& screens;
    RootPanes& panes;
    Television& television;
    AttentionRequests& attention;
    // Where television mode's and in-place full screen's changes are heard.
    NotificationCenter& notifications;
    ChannelObjects& objects;  // the key hints and the presence on home
    WindowRestore& windowRestore;
};

class RootView : public Gtk::Box {
public:
    static constexpr double restoreDelay = 0.4;

    struct Options {
        // The navigation style in force, beating the stored one, which is
        // then not read.
        std::optional<std::string> forcedNav;
        // Whether each showing restores the window (after restoreDelay).
        bool restoresWindow = true;
        std::function<void()> refreshPresence;         // the presence's refresh() when empty
    };

    // `defaults`: the preferences the window reads and writes.
    // The bar's hide and the window memory's delay run on `time`.
    RootView(ChannelState& channels, RailState& rail, RootServices services, Defaults& defaults,
             std::shared_ptr<Timeline> time, Options options);
    ~RootView() override;

    NavStyle navStyle() const;
    const RootLayout& layout() const { return layout_; }
    WindowFacts& facts() { return facts_; }
    ChannelsView& channelsView() { return *channels_; }
    WindowFullscreenObserver& observer() { return *observer_; }
    Gtk::Widget& edgeStrip() { return *strip_; }
    // The window's top layer: what is added here stands above everything else.
    Gtk::Overlay& layers() { return *overlay_; }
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
    // After the first appearance no text field holds the keyboard focus (the
    // toolkit would give it to the sidebar's search field).
    void takeFirstFocus();
    void stateChanged();
    void followAppearance();
    bool dark() const { return dark_; }

    ChannelState& channelState_;
    RailState& rail_;
    RootServices services_;
    Options options_;
    std::shared_ptr<Timeline> time_;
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
