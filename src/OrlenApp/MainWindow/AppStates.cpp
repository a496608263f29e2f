/*
 * Creates the two navigation states on first use and connects them to the rest of the application.
 * install() sets up the page pool, the home grid's key hook and a function that builds the main
 * window's content, all working on the same state objects.
 */
#include "MainWindow/AppStates.hpp"

#include "Channels/ChannelPresence.hpp"
#include "Channels/ChannelState.hpp"
#include "Home/HomeGridKeyMonitor.hpp"
#include "Home/HomeGridKeys.hpp"
#include "Home/ShortcutStore.hpp"
#include "MainWindow/PoolPages.hpp"
#include "MainWindow/RootView.hpp"
#include "Rail/RailState.hpp"
#include "Shell/Scenes.hpp"

namespace orlen {

ChannelState& AppStates::channels() {
    static ChannelState* state = new ChannelState();  // lives as long as the process
    return *state;
}

RailState& AppStates::rail() {
    static RailState* state = new RailState();
    return *state;
}

void MainWindowContent::install() {
    PoolPages::install();
    // Keys and remote presses reach the home grid through one hook.
    ShortcutStore::shared().gridKey = HomeGridKeys::hook(AppStates::channels(), ChannelPresence::shared());
    Scenes::content().main = [] {
        auto* root = Gtk::make_managed<RootView>(AppStates::channels(), AppStates::rail());
        // The window is looked up on map because a widget still being built has no root yet.
        root->signal_map().connect([root] {
            if (auto* window = dynamic_cast<Gtk::Window*>(root->get_root()))
                HomeGridKeyMonitor::attach(*window, AppStates::channels(), ChannelPresence::shared());
        });
        return root;
    };
}

}  // namespace orlen
