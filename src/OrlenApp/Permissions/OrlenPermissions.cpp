/*
 * Makes the records for the trackpad and the remote and passes them to the permission wizard. A
 * record carries its texts together with small functions that ask the shared probes, so a grant is
 * read when those functions are called and not when the record is made. offer() goes through
 * configure() first, so it needs no earlier call. The wizard and the probes are held by reference
 * and must outlive this object.
 */
#include "Permissions/OrlenPermissions.hpp"

namespace orlen {

using qx::QXPermission;
using qx::QXPermissionProbes;

OrlenPermissions::OrlenPermissions(Services services) : s_(std::move(services)) {}

const QXPermission& OrlenPermissions::trackpad() {
    // Filled once and then kept, so the reference returned stays valid for as long as this object
    // lives.
    if (!trackpad_) {
        // The lambdas capture the probes object itself, not this local name for it, so they still
        // work after the method returns.
        auto& probes = s_.probes;
        trackpad_.emplace(
            "accessibility", "Pointer control",
            "So the trackpad on your phone can move this computer's pointer from across the room.",
            std::vector<std::string>{"Drag on the phone to move the pointer on the television",
                                     "Tap to click, two fingers to scroll a page",
                                     "Reach the buttons a streaming page only offers to a mouse"},
            "Orlen moves the pointer only when your paired phone asks, and never reads what you type.",
            std::string(QXPermissionProbes::Pane::accessibility), [&probes] { return probes.pointerRoute(); },
            [&probes] { return probes.pointerGrantRecorded(); }, [&probes] { probes.requestPostEventPrompt(); }, true,
            "The phone's buttons, channels and play controls still work; the trackpad does not.",
            std::vector<std::string>{"Orlen Player"}, std::nullopt, true, std::nullopt, qx::QXViewMaker{}, false, true);
    }
    return *trackpad_;
}

const QXPermission& OrlenPermissions::siriRemote() {
    if (!siriRemote_) {
        auto& probes = s_.probes;
        siriRemote_.emplace(
            "input-monitoring", "Remote buttons", "So an Apple TV Siri Remote paired to this computer can drive Orlen.",
            std::vector<std::string>{"Move around a channel with the remote's clickpad",
                                     "Press the center to choose, Back to go back",
                                     "Use one remote for this computer and the Apple TV"},
            "Orlen listens only to a Siri Remote's buttons, never to your keyboard.",
            std::string(QXPermissionProbes::Pane::inputMonitoring), [&probes] { return probes.remoteAccess(); },
            QXPermission::Probe{}, [&probes] { probes.requestInputMonitoringPrompt(); }, true,
            "Orlen works as before; a Siri Remote's buttons are simply not read.", std::vector<std::string>{"Orlen Player"},
            std::nullopt, true, std::nullopt, qx::QXViewMaker{}, false, true);
    }
    return *siriRemote_;
}

std::optional<std::string> OrlenPermissions::pointerScope() const {
    if (!s_.probes.pointerRouteIsUinput()) return std::nullopt;
    return std::string(pointerScopeNote);
}

std::optional<std::string> OrlenPermissions::scopeNote(const QXPermission& permission) const {
    // The test is on the settings pane, not the id, so another record with the same pane would get
    // the note too.
    if (permission.settingsURL() != QXPermissionProbes::Pane::accessibility) return std::nullopt;
    return pointerScope();
}

qx::QXWizardProduct OrlenPermissions::product() {
    return qx::QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
}

qx::QXWizardBrand OrlenPermissions::brand(const Palette& dark, const Palette& light, qx::QXViewMaker mark) {
    // One shared copy of both palettes serves all six colour functions, so they stay valid after
    // the caller's palettes are gone and do not follow later changes to them.
    auto colour = [pair = std::make_shared<std::pair<Palette, Palette>>(dark, light)](RGB Palette::*field) {
        return [pair, field](bool isDark) {
            const RGB& c = (isDark ? pair->first : pair->second).*field;
            return qx::QXWizardColor{c.r, c.g, c.b, 1};
        };
    };
    return qx::QXWizardBrand(colour(&Palette::accent), colour(&Palette::textPrimary), colour(&Palette::textSecondary),
                             colour(&Palette::background), colour(&Palette::onAccent), colour(&Palette::accentText),
                             std::move(mark));
}

void OrlenPermissions::configure(bool writeState) {
    if (configured_) return;
    configured_ = true;
    s_.wizard.configure(product(), brand(s_.dark, s_.light, s_.mark), {trackpad(), siriRemote()}, writeState);
    s_.wizard.enableFreshProcessCheck();
}

void OrlenPermissions::offer(const QXPermission& permission) {
    configure(true);
    // A grant that exists returns before the id is recorded, so if it is lost later in the same
    // launch it can still be offered.
    if (permission.probe() && permission.probe()()) return;
    // insert() reports false for an id already in the set: the first offer of "accessibility" goes
    // on, a second one stops here even if the wizard was closed without a grant.
    if (!offered_.insert(permission.id()).second) return;
    if (s_.log) s_.log(offeredLine + permission.title());
    s_.wizard.present(true);
}

}  // namespace orlen
