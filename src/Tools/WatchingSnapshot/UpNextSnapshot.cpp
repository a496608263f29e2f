#include "WatchingSnapshot/UpNextSnapshot.hpp"

#include "ChannelModel/ChannelState.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "SchemeShot/SchemeShot.hpp"
#include "Settings/SettingsRequest.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Watching/UpNextRow.hpp"

namespace orlen {

int UpNextSnapshot::write(const std::filesystem::path& folder, const Sources& sources, const Writer& write,
                          std::ostream& out, std::ostream& err) {
    if (sources.store.shows.get().empty() && sources.store.offers.get().empty()) {
        err << "snapshot: the Up Next store shows nothing to draw\n";
        return 2;
    }
    // "Follow a show" and the cards open nothing here.
    SettingsRequest settings{[] {}};
    ChannelState state{std::nullopt, sources.defaults};
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>()};
    return SchemeShot::lightThenDark(write, folder, "upnext-row", width, out, [&](Appearance& appearance,
                                                                                 const Palette& palette) {
        auto* row = Gtk::make_managed<UpNextRow>(
            UpNextRow::Services{state, sources.store, settings, SettingsContext{appearance, sources.defaults, popups},
                                sources.defaults, "en_US", [now = sources.now] { return now; }, {}, sources.artwork},
            palette);
        // The home screen's insets around the row; every card at once.
        row->set_margin_start(24);
        row->set_margin_end(24);
        row->set_margin_top(20);
        row->set_margin_bottom(20);
        row->finishStrip();
        return row;
    });
}

}  // namespace orlen
