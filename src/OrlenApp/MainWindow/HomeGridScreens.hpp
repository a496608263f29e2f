#pragma once
// The channels surface's screens as this build has them: the home tile grid,
// told the window's facts as they change. The Coming Soon calendar and the
// watch history screen are not built yet: each says so in the log once and
// leaves its place to the surface's stand-in.
#include "MainWindow/ChannelsView.hpp"

namespace orlen {

class HomeGridScreens : public ChannelScreens {
public:
    Made home(ChannelState& state, const Palette& palette, WindowFacts& facts) override;
    Made comingSoon(ChannelState& state, const Palette& palette, WindowFacts& facts) override;
    Made history(ChannelState& state, const Palette& palette, WindowFacts& facts) override;

private:
    bool comingSoonTold_ = false;
    bool historyTold_ = false;
};

}  // namespace orlen
