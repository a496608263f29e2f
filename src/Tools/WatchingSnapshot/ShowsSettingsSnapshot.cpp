#include "WatchingSnapshot/ShowsSettingsSnapshot.hpp"

#include "Platform/Defaults.hpp"
#include "Platform/SerialQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "Settings/RenderSample.hpp"
#include "SchemeShot/SchemeShot.hpp"
#include "Support/SupportSettings.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Watching/ShowsSettings.hpp"

namespace orlen {

int ShowsSettingsSnapshot::write(const std::filesystem::path& folder, const Sources& sources,
                                 const UpNextSnapshot::Writer& write, std::ostream& out, std::ostream&) {
    SettingsRequest requests{[] {}};
    SerialQueue searches("watching-snapshot");
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>()};
    // The calendar's card needs the library server's port; the picture is
    // no review render, so the address reads as it is.
    SupportSettings::meshPort.write(sources.defaults, samplePort);
    const SettingsRun verify;
    const RenderSample render(verify, sources.defaults);
    return SchemeShot::lightThenDark(write, folder, "watching", width, out, [&](Appearance& appearance,
                                                                               const Palette&) {
        auto* pane = Gtk::make_managed<ShowsSettings>(
            SettingsContext{appearance, sources.defaults, popups},
            ShowsSettings::Services{sources.store, sources.arrivals, sources.ledger, requests, searches,
                                    [] { return std::unique_ptr<TMDB>(); }, sources.artwork, "en_US",
                                    [now = sources.now] { return now; }, std::nullopt,
                                    [] { return std::vector<Channel>(); }, [] { return std::string(sampleHost); },
                                    render});
        // The whole column, not the window's part of it.
        pane->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
        pane->set_propagate_natural_height(true);
        pane->finishRows();
        return pane;
    });
}

}  // namespace orlen
