#include "MainWindow/AppStates.hpp"

#include "Channels/ChannelState.hpp"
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
    Scenes::content().main = [] { return Gtk::make_managed<RootView>(AppStates::channels(), AppStates::rail()); };
}

}  // namespace orlen
