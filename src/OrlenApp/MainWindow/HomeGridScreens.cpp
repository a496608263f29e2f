#include "MainWindow/HomeGridScreens.hpp"
#include "Platform/AppActivation.hpp"

#include "Home/ChannelsHome.hpp"
#include "Home/ServicePicker.hpp"
#include "Home/WatchHistoryView.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {
void tellOnce(bool& told, const char* what) {
    if (told) return;
    told = true;
    Log::line(std::string("ORLEN_NOT_BUILT: ") + what + " is not part of this build");
}
}  // namespace

ChannelScreens::Made HomeGridScreens::home(ChannelState& state, const Palette& palette, WindowFacts& facts) {
    ChannelsHome::Shared shared{state};
    shared.pages = parts_.pages;
    auto* home = Gtk::make_managed<ChannelsHome>(shared, palette, ChannelsHome::Options{});
    // "Add a service": the picker as a sheet over the window, live while open.
    auto picker = std::make_shared<std::unique_ptr<ServicePicker>>();
    home->presentPicker = [this, home, &state, picker] {
        if (*picker) return;
        auto* window = dynamic_cast<Gtk::Window*>(home->get_root());
        *picker = std::make_unique<ServicePicker>(
            ServicePicker::Shared{state, home->presence(), icons()}, home->palette(), window);
        (*picker)->onClosed = [home, picker] {
            home->pickerDismissed();
            // Freed once the closing click has returned.
            MainQueue::post([gone = std::shared_ptr<ServicePicker>(picker->release())] {});
        };
        AppActivation::activate(G_OBJECT((*picker)->gobj()));
    };
    home->signal_destroy().connect([picker] { picker->reset(); });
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

ChannelScreens::Made HomeGridScreens::history(ChannelState& state, const Palette& palette, WindowFacts&) {
    if (!parts_.recent) {
        tellOnce(historyTold_, "the watch history screen");
        return {};
    }
    auto* view = Gtk::make_managed<WatchHistoryView>(WatchHistoryView::Shared{state, *parts_.recent, icons()}, palette);
    return Made{view, [view](const Palette& p) { view->setPalette(p); }};
}

}  // namespace orlen
