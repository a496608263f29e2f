/*
 * Picks the maker of a section's pane from the plan's pane kind. The tests run top to bottom and
 * the first match returns. Sections with an optional maker fall through when that maker is empty
 * and reach `others`, which also takes the kinds not named here. The usage pane comes last, since
 * what is left after that hand-over can only be usage.
 */
#include "SettingsWindow/SettingsWindowPanes.hpp"

#include "Platform/Clock.hpp"
#include "SettingsWindow/KeyboardSettingsCompact.hpp"
#include "SettingsWindow/UsageDiagnosticsSettings.hpp"

namespace orlen {

Gtk::Widget* SettingsWindowPanes::make(const SettingsPanePlan& plan, const std::string& name,
                                       const SettingsContext& context, MeshCoordinator& mesh, const More& more) {
    using Pane = SettingsPanePlan::Pane;
    if (plan.pane == Pane::navigation)
        return Gtk::make_managed<NavigationSettingsCompact>(context, parts_.navigation, plan.showReady,
                                                            plan.onlyReady, more);
    // `keys` is called without a test, so it must be set even if no Keyboard pane is expected;
    // `hub` below has the same rule.
    if (plan.pane == Pane::keyboard)
        return Gtk::make_managed<KeyboardSettingsCompact>(context, parts_.shortcuts, parts_.keys());
    if (plan.pane == Pane::shows && parts_.watching) return parts_.watching(context);
    if (plan.pane == Pane::appearance && parts_.appearance) return parts_.appearance(context);
    if (plan.pane == Pane::signIns && parts_.signIns) return parts_.signIns(context);
    if (plan.pane == Pane::filmMatching && parts_.film)
        return Gtk::make_managed<FilmMatchingSettingsCompact>(context, parts_.film(mesh));
    if (plan.pane == Pane::folders && parts_.folders)
        return Gtk::make_managed<FolderSettingsCompact>(context, parts_.folders(mesh));
    if (plan.pane == Pane::remote && parts_.remote)
        return Gtk::make_managed<RemoteSettingsCompact>(context, parts_.remote(), plan.showFirstScreen,
                                                        plan.showBigScreen, plan.showBattery,
                                                        plan.showActivityGroup, more);
    // An empty `film`, for example, fails its test above and arrives here with its plan, name and
    // `more` unchanged.
    if (plan.pane != Pane::usage) return parts_.others.make(plan, name, context, mesh, more);
    // Stays null while diagnostics are off, and the pane then works from `paths`. The hub is
    // looked up once per pane, so a pane already made keeps the choice it was made with.
    std::shared_ptr<UsageDiagnosticsHub> hub;
    if (DiagnosticsHub* running = parts_.hub())
        hub = std::make_shared<EngineUsageDiagnosticsHub>(*running);
    return Gtk::make_managed<UsageDiagnosticsSettings>(
        context, UsageDiagnosticsSettings::Parts{std::move(hub), parts_.paths, parts_.locale, *parts_.clock});
}

}  // namespace orlen
