/*
 * Renders the stream login rows and two states of the login sheet to picture files, each in light
 * and dark. The three pictures share one set of logins over an in-memory keyring, and each builder
 * makes its widgets anew from the Appearance it is given.
 */
#include "ChannelSignInsSnapshot/StreamLoginSnapshot.hpp"

#include <ostream>

#include "ChannelSignIns/StreamLoginRows.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "Platform/Clock.hpp"
#include "Platform/KeychainItems.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/DSection.hpp"
#include "Settings/DensityForm.hpp"
#include "SignInData/StreamLogins.hpp"

namespace orlen {

int StreamLoginSnapshot::write(const std::filesystem::path& folder, Defaults& preferences,
                               const SchemeShot::Writer& write, std::ostream& out) {
    // A keyring of the run's own: the rows read none in the render, and the
    // filled sheet's save meets a locked store.
    MemoryKeychainItems items;
    items.setLocked(true);
    auto clock = Clock::system();
    // The logins are built on the items and the clock, and locals are destroyed in reverse order,
    // so both must be declared before them.
    StreamLogins logins(items, StreamLogins::accessGroup(""), *clock);
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>()};
    int status = 0;
    // Keeps the first status that is not zero and lets the later pictures still be tried: results
    // of 0, 2 and 1 return 2.
    auto keep = [&](int written) {
        if (written != 0 && status == 0) status = written;
    };

    keep(SchemeShot::lightThenDark(write, folder, "stream-logins-rows", shotWidth, out,
                                   [&](Appearance& appearance, const Palette&) -> Gtk::Widget* {
                                       SettingsContext context{appearance, preferences, popups};
                                       // The sample source gives the rows their content, so the
                                       // picture does not depend on which logins are stored.
                                       auto* rows = Gtk::make_managed<StreamLoginRows>(context, logins,
                                                                                       StreamLoginRows::Source::renderSample);
                                       // Managed widgets belong to the container they are put in,
                                       // so nothing here deletes the rows or the section.
                                       auto* section = Gtk::make_managed<DSection>(
                                           context, StreamLoginRows::sectionTitle, std::vector<Gtk::Widget*>{rows});
                                       return Gtk::make_managed<DensityForm>(context,
                                                                             std::vector<Gtk::Widget*>{section});
                                   }));
    keep(SchemeShot::lightThenDark(write, folder, "stream-logins-sheet", StreamLoginForm::width, out,
                                   [&](Appearance& appearance, const Palette&) -> Gtk::Widget* {
                                       // This sheet is pictured as it opens, with no field filled
                                       // in and no save tried.
                                       return Gtk::make_managed<StreamLoginForm>(
                                           appearance, logins, StreamLoginContract::netflix, nullptr);
                                   }));
    keep(SchemeShot::lightThenDark(write, folder, "stream-logins-sheet-failed", StreamLoginForm::width, out,
                                   [&](Appearance& appearance, const Palette&) -> Gtk::Widget* {
                                       auto* form = Gtk::make_managed<StreamLoginForm>(
                                           appearance, logins, StreamLoginContract::primeVideo, nullptr);
                                       // Both fields are filled before save() is called, so that
                                       // the attempt gets as far as the locked store, and the call
                                       // comes before the form is returned, so that the picture
                                       // shows its outcome.
                                       form->userField().set_text(AccountRowReader::sampleEmail);
                                       form->passField().set_text("sample password");
                                       form->save();
                                       return form;
                                   }));
    return status;
}

}  // namespace orlen
