#pragma once
// The channels surface: exactly one of the open channel's screen, the Coming
// Soon calendar, the watch history and the home tile grid, chosen afresh from
// the channel state each time it changes, in the palette of the window's
// colour scheme. A screen that goes is discarded with all its view state.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "MainWindow/BarReveal.hpp"

namespace orlen {

class Appearance;
class ChannelScreen;
class ChannelState;
class WindowFacts;
class ChannelPages;
struct ChannelObjects;
struct Palette;

// The screens other subsystems make: the home grid (ChannelsHome), the Coming
// Soon calendar (ComingSoonScreen) and the watch history (WatchHistoryView).
class ChannelScreens {
public:
    virtual ~ChannelScreens() = default;
    // A screen and, when it can take another palette in place, how. A screen
    // whose subsystem is not part of this build is none (the view shows a
    // plain stand-in).
    struct Made {
        Gtk::Widget* widget = nullptr;
        std::function<void(const Palette& palette)> setPalette;
    };
    virtual Made home(ChannelState& state, const Palette& palette, WindowFacts& facts) = 0;
    virtual Made comingSoon(ChannelState& state, const Palette& palette, WindowFacts& facts) = 0;
    virtual Made history(ChannelState& state, const Palette& palette, WindowFacts& facts) = 0;
};

class ChannelsView : public Gtk::Box {
public:
    enum class Screen { channel, comingSoon, history, home };
    static const char* name(Screen screen);
    // An open channel wins over Coming Soon, which wins over the history,
    // which wins over the home grid.
    static Screen choose(bool hasActive, bool showingComingSoon, bool showingHistory);

    // `objects`: the key hints and the presence on home the screens show.
    ChannelsView(ChannelState& state, WindowFacts& facts, ChannelPages& pages, ChannelScreens& screens,
                 ChannelObjects& objects, std::shared_ptr<Timeline> time);
    ~ChannelsView() override;

    Screen screen() const { return screen_; }
    Gtk::Widget* shown() const { return shown_; }
    // The open channel's screen while it is shown.
    ChannelScreen* channelScreen() const;
    bool dark() const { return dark_; }

    // Chooses again now (it also does so on every change of the state).
    void refresh();

private:
    void follow(Appearance& appearance);
    void setDark(bool dark);
    void replace();
    Gtk::Widget* standIn(const std::string& title, const std::string& detail);

    ChannelState& state_;
    WindowFacts& facts_;
    ChannelPages& pages_;
    ChannelScreens& screens_;
    ChannelObjects& objects_;
    std::shared_ptr<Timeline> time_;
    Screen screen_ = Screen::home;
    std::optional<std::string> channelID_;
    bool built_ = false;
    bool dark_ = false;
    Gtk::Widget* shown_ = nullptr;
    std::function<void(const Palette&)> setPalette_;
    sigc::connection stateChanged_;
    sigc::connection appearanceChanged_;
};

}  // namespace orlen
