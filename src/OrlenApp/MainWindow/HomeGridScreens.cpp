#include "MainWindow/HomeGridScreens.hpp"

#include "Home/ChannelsHome.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {
void tellOnce(bool& told, const char* what) {
    if (told) return;
    told = true;
    Log::line(std::string("ORLEN_NOT_BUILT: ") + what + " is not part of this build");
}
}  // namespace

ChannelScreens::Made HomeGridScreens::home(ChannelState& state, const Palette& palette, WindowFacts& facts) {
    auto* home = Gtk::make_managed<ChannelsHome>(state, palette);
    auto tell = [home, &facts] {
        home->setHasRail(facts.orlenHasRail());
        home->setTelevision(facts.orlenTelevision());
    };
    tell();
    facts.changed.connect(sigc::track_obj(tell, *home));
    return Made{home, [home](const Palette& p) { home->setPalette(p); }};
}

ChannelScreens::Made HomeGridScreens::comingSoon(ChannelState&, const Palette&, WindowFacts&) {
    tellOnce(comingSoonTold_, "the Coming Soon screen");
    return {};
}

ChannelScreens::Made HomeGridScreens::history(ChannelState&, const Palette&, WindowFacts&) {
    tellOnce(historyTold_, "the watch history screen");
    return {};
}

}  // namespace orlen
