#include "SettingsWindowSnapshot/SettingsSnapshot.hpp"

#include "MediaShell/Palette.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Platform/Defaults.hpp"
#include "SettingsWindow/SettingsPlaceholderPane.hpp"
#include "SettingsWindow/SettingsSampleMesh.hpp"
#include "SettingsWindow/SettingsSearchKey.hpp"
#include "SettingsWindow/SettingsView.hpp"

namespace orlen {

int SettingsSnapshot::write(const std::filesystem::path& folder, Defaults& preferences,
                            const SchemeShot::Writer& write) {
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>()};
    SettingsPlaceholderPanes panes({});
    SettingsSearchKey searchKey;
    SettingsRequest requests([] {});
    const SettingsRun verify;
    // The library panes' coordinator: never started, its preferences in memory.
    Defaults sampleSuite{"com.marivone.orlen.settings-snapshot", preferences.file().parent_path(),
                         Defaults::Mode::Memory};
    SettingsSampleMesh mesh(sampleSuite, {});
    int status = 0;
    for (bool searched : {false, true}) {
        for (bool dark : {false, true}) {
            const std::string name =
                std::string("settings-") + (searched ? typed : "plain") + (dark ? "-dark" : "-light");
            const int written = SchemeShot::write(
                write, folder, name, dark, Palette::forScheme(dark).background.cssHex(), width,
                [&](Appearance& appearance) {
                    auto* view = Gtk::make_managed<SettingsView>(
                        SettingsView::Parts{{SettingsContext{appearance, preferences, popups}, panes, searchKey,
                                             requests, mesh.mesh()},
                                            {},
                                            {},
                                            Timeline::system()},
                        verify);
                    if (searched) view->shell().setQuery(typed);
                    return view;
                });
            if (written != 0 && status == 0) status = written;
        }
    }
    return status;
}

}  // namespace orlen
