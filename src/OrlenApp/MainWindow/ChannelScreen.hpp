#pragma once
// The open channel: its live page under a slim bar (Home, the channel's name,
// the page's passing notice, Reload, the web-app button, and an offer to open
// the page in the desktop browser when protected video cannot play here), or,
// when the page did not load, the failure card in the page's place. In
// full screen the bar goes and the page fills the screen; the same bar then
// lives in a pill that slides down when the pointer touches the top 6 points
// and hides 3 s after it was last revealed or left.
#include <string>
#include <vector>

#include <gtkmm.h>

#include "ChannelModel/Channel.hpp"
#include "MainWindow/BarReveal.hpp"
#include "MainWindow/PageFailureCard.hpp"
#include "MainWindow/PageHost.hpp"
#include "MainWindow/SlideFade.hpp"

namespace orlen {

class ChannelState;
class ShortcutStore;
struct ChannelObjects;
class WindowFacts;
class ChannelPages;

class ChannelScreen : public Gtk::Overlay {
public:
    static constexpr int hotZoneHeight = 6;
    static constexpr int pillTop = 14;

    ChannelScreen(Channel channel, ChannelState& state, WindowFacts& facts, ChannelPages& pages,
                  ChannelObjects& objects, std::shared_ptr<Timeline> time = Timeline::system());
    ~ChannelScreen() override;

    const Channel& channel() const { return channel_; }
    bool fullscreen() const { return fullscreen_; }
    BarReveal& reveal() { return reveal_; }

    // "Back to Home (<chord>)" with the current primary chord of backToChannels.
    static std::string homeHelp(const ShortcutStore& shortcuts);

    // The parts, for the window's checks.
    Gtk::Widget& dockedBar() { return *docked_; }
    Gtk::Widget& divider() { return *divider_; }
    Gtk::Widget& hotZone() { return *hotZone_; }
    SlideFade& pillRow() { return *pillRow_; }
    Gtk::Widget& pill() { return *pill_; }
    PageHost& pageHost() { return *host_; }
    // The card in the page's place; shown while the page's last load failed.
    PageFailureCard& failureCard() { return *card_; }
    // The notice, the web-app button and the browser offer of the docked bar
    // (index 0) and the pill (1).
    Gtk::Revealer& notice(int bar) { return *bars_.at(bar).notice; }
    Gtk::Widget* webAppButton(int bar) { return bars_.at(bar).webApp; }
    Gtk::Widget& browserOffer(int bar) { return *bars_.at(bar).offer; }
    Gtk::Button& homeButton(int bar) { return *bars_.at(bar).home; }
    Gtk::Button& reloadButton(int bar) { return *bars_.at(bar).reload; }

    // Opens the page in the desktop browser (the page's address, else the
    // channel's start address).
    void openInBrowser();

private:
    struct Bar {
        Gtk::Box* row = nullptr;
        Gtk::Button* home = nullptr;
        Gtk::Revealer* notice = nullptr;
        Gtk::Label* noticeText = nullptr;
        Gtk::Widget* offer = nullptr;
        Gtk::Button* reload = nullptr;
        Gtk::Widget* webApp = nullptr;
    };
    Bar makeBar(bool pill);
    void showNotice(const std::string& text);
    void showOffer();
    void applyFullscreen();
    void showFailure();

    Channel channel_;
    ChannelState& state_;
    WindowFacts& facts_;
    ChannelPages& pages_;
    ChannelObjects& objects_;
    BarReveal reveal_;
    bool fullscreen_ = false;
    std::vector<Bar> bars_;
    Gtk::Box* column_ = nullptr;
    Gtk::Box* docked_ = nullptr;
    Gtk::Widget* divider_ = nullptr;
    PageHost* host_ = nullptr;
    PageFailureCard* card_ = nullptr;
    Gtk::Widget* missing_ = nullptr;
    Gtk::Box* hotZone_ = nullptr;
    SlideFade* pillRow_ = nullptr;
    Gtk::Box* pill_ = nullptr;
    std::vector<sigc::connection> connections_;
};

}  // namespace orlen
