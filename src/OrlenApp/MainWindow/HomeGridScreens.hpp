#pragma once
// The channels surface's screens as this build has them: the home tile grid
// (told the window's facts as they change, its "Add a service" opening the
// service picker over the window, the Up Next row above it) and the watch
// history, and the Coming Soon page. A screen not given says so in the log
// once and leaves its place to the surface's stand-in.
#include <functional>
#include <memory>
#include <string>
#include <sigc++/trackable.h>

#include "Home/ChannelIcons.hpp"
#include "Home/ChannelTile.hpp"
#include "Home/HomeRun.hpp"
#include "MainWindow/ChannelsView.hpp"

namespace orlen {

class ChannelPresence;
class ComingSoonScreen;
class Defaults;
class LivePages;
class RailFocus;
class RecentlyWatched;
class ServicePicker;
class ShortcutStore;
class UpNextRow;

class HomeGridScreens : public ChannelScreens, public sigc::trackable {
public:
    struct Parts {
        // What the home grid reads: the channels on home, the remote's walk in
        // the sidebar, the key bindings of its hint and the preferences.
        ChannelPresence& presence;
        RailFocus& railFocus;
        ShortcutStore& shortcuts;
        Defaults& defaults;
        LivePages* pages = nullptr;         // what a tile menu's blocking switch drops
        RecentlyWatched* recent = nullptr;  // the history the history screen lists
        ChannelIcons* icons = nullptr;      // brand squares when none
        ChannelTile::PictureSource tilePictures{};  // the home tiles' pictures; none draws names on brand colours
        std::string historyLocale{};              // the history's ICU locale (WatchHistoryView::locale)
        // Makes the Up Next row over each home's grid; none leaves its place empty.
        std::function<UpNextRow*(ChannelState&, const Palette&)> upNextRow{};
        // Makes the Coming Soon page; none leaves its place to the stand-in.
        std::function<ComingSoonScreen*(ChannelState&, const Palette&)> comingSoon{};
        std::shared_ptr<Timeline> timeline{};  // times the home tiles' unseen keep; none: the main loop's timers
    };
    // `run` is what every home made here is asked.
    HomeGridScreens(Parts parts, HomeRun run);
    ~HomeGridScreens() override;

    Made home(ChannelState& state, const Palette& palette, WindowFacts& facts) override;
    Made comingSoon(ChannelState& state, const Palette& palette, WindowFacts& facts) override;
    Made history(ChannelState& state, const Palette& palette, WindowFacts& facts) override;

    // The service picker as a sheet over `window`, live while open; one at a
    // time (asked again, the open one comes forward). `dismissed` runs once
    // it has closed. The home's "Add a service" and the sidebars' open it.
    void presentPicker(ChannelState& state, ChannelPresence& presence, const Palette& palette, Gtk::Window* window,
                       std::function<void()> dismissed = {});
    ServicePicker* picker() const { return picker_.get(); }

private:
    ChannelIcons& icons() { return parts_.icons ? *parts_.icons : squares_; }

    HomeRun run_;
    Parts parts_;
    BrandSquares squares_;
    bool comingSoonTold_ = false;
    bool historyTold_ = false;
    std::unique_ptr<ServicePicker> picker_;
    std::function<void()> pickerDismissed_;
    const void* pickerHome_ = nullptr;  // the home that opened the open sheet
};

}  // namespace orlen
