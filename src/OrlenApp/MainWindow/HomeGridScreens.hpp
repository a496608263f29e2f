#pragma once
// The channels surface's screens as this build has them: the home tile grid
// (told the window's facts as they change, its "Add a service" opening the
// service picker over the window) and the watch history. The Coming Soon
// calendar is not built yet: it says so in the log once and leaves its place
// to the surface's stand-in; so does the history when no history is given.
#include <memory>

#include "Home/ChannelIcons.hpp"
#include "MainWindow/ChannelsView.hpp"

namespace orlen {

class LivePages;
class RecentlyWatched;

class HomeGridScreens : public ChannelScreens {
public:
    struct Parts {
        LivePages* pages = nullptr;         // what a tile menu's blocking switch drops
        RecentlyWatched* recent = nullptr;  // the history the history screen lists
        ChannelIcons* icons = nullptr;      // brand squares when none
    };
    HomeGridScreens() = default;
    explicit HomeGridScreens(Parts parts) : parts_(parts) {}

    Made home(ChannelState& state, const Palette& palette, WindowFacts& facts) override;
    Made comingSoon(ChannelState& state, const Palette& palette, WindowFacts& facts) override;
    Made history(ChannelState& state, const Palette& palette, WindowFacts& facts) override;

private:
    ChannelIcons& icons() { return parts_.icons ? *parts_.icons : squares_; }

    Parts parts_;
    BrandSquares squares_;
    bool comingSoonTold_ = false;
    bool historyTold_ = false;
};

}  // namespace orlen
