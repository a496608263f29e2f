/*
 * Builds a sample settings form from the real settings widgets and has it drawn in each density
 * and colour scheme. The constructor fills three sections, for a choice with help and a value,
 * links, and text styles. The snapshot method makes a new form for each picture through
 * SchemeShot, and all of them share one popup presenter and the caller's preferences.
 */
#include "SchemeShot/SettingsKitSample.hpp"

#include <memory>

#include <gtkmm/entry.h>

#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/ChoicePicker.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/HowLink.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/SettingsValue.hpp"
#include "Settings/WebLink.hpp"

namespace orlen {

SettingsKitSample::SettingsKitSample(const SettingsContext& context) : DensityForm(context, {}) {
    // The picker reads and writes this form's own start_, so a choice made here does not go
    // through the stored preferences. Both functions capture this and must not be called once the
    // form is gone.
    ChoicePicker<int>::Binding start{[this] { return std::optional<int>(start_); }, [this](const int& v) { start_ = v; }};
    auto* general = Gtk::make_managed<DSection>(
        context, "General",
        std::vector<Gtk::Widget*>{
            Gtk::make_managed<ChoicePicker<int>>(context, "Start with", start,
                                                 ChoicePicker<int>::Options{{"Home", 1}, {"Last channel", 2}, {"Library", 3}}),
            Gtk::make_managed<HelpLine>(context,
                                        "Orlen opens on this screen when it starts. A help line that says more than "
                                        "fits runs on to a second line and is cut short at the end of it, however "
                                        "much more it has to say about the choice above."),
            Gtk::make_managed<SettingsValue>(context, "Library folder", "Sample folder 1"),
        });
    add(*general);

    auto* how = Gtk::make_managed<HowLink>(
        context, "How does matching work?",
        "Orlen sends the film's title and year to the service and shows the poster and summary it answers with.");
    // Start alignment keeps the link at its natural width instead of letting it stretch across the
    // section.
    how->set_halign(Gtk::Align::START);
    auto* web = Gtk::make_managed<WebLink>(context, "Get a free key", "https://example.com/key");
    web->set_halign(Gtk::Align::START);
    // Given a palette of its own, unlike the link above, so the dark pictures show the light link
    // colour on a dark ground.
    auto* fixed = Gtk::make_managed<WebLink>(context, "Always in the light palette's link colour",
                                             "https://example.com/", Palette::light());
    fixed->set_halign(Gtk::Align::START);
    // The list sets the order on the page, so the HowLink made first comes last.
    add(*Gtk::make_managed<DSection>(context, "Links", std::vector<Gtk::Widget*>{web, fixed, how}));

    auto* key = Gtk::make_managed<Gtk::Entry>();
    settingsHint(*key, "Paste your key", context.appearance);
    auto* muted = Gtk::make_managed<Gtk::Label>("Muted text, as in a value");
    // A label centres its text by default; 0 moves it to the left edge.
    muted->set_xalign(0);
    settingsMuted(*muted, context.appearance);
    auto* primary = Gtk::make_managed<Gtk::Label>("Primary text, as in a key chord");
    primary->set_xalign(0);
    settingsPrimary(*primary, context.appearance);
    add(*Gtk::make_managed<DSection>(context, "Text", std::vector<Gtk::Widget*>{key, muted, primary}));
}

int SettingsKitSample::snapshot(const std::filesystem::path& folder, Defaults& preferences, const ShotWriter& write) {
    // Declared outside the loops, the presenter below outlives every form that is handed a
    // reference to it.
    int status = 0;
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>()};
    // Three densities by two schemes give six pictures, from settings-kit-rows-light to
    // settings-kit-tidy-dark, with light before dark in each density.
    for (auto [density, name] : {std::pair{SettingsDensity::rows, "rows"}, std::pair{SettingsDensity::dense, "dense"},
                                 std::pair{SettingsDensity::tidy, "tidy"}}) {
        for (bool dark : {false, true}) {
            // The pane on the window's ground.
            const int written = SchemeShot::write(
                write, folder, std::string("settings-kit-") + name + (dark ? "-dark" : "-light"), dark,
                Palette::forScheme(dark).background.cssHex(), width, [&](Appearance& appearance) {
                    // Runs inside SchemeShot::write, once per picture, since the appearance it
                    // needs exists only during that call. The form is managed, so the backdrop it
                    // is appended to takes ownership.
                    return Gtk::make_managed<SettingsKitSample>(
                        SettingsContext{appearance, preferences, popups, density});
                });
            // Later pictures are still drawn after a failure, and the first non-zero status is
            // kept: 0, 4, 0, 5 answers 4.
            if (written != 0 && status == 0) status = written;
        }
    }
    return status;
}

}  // namespace orlen
