/*
 * Maps a permission to the pane its card stands for, has the drag helper present that card, and
 * keeps the id of the permission it was shown for. The calls that name a permission act only while
 * that id matches, so a screen that leaves late cannot take down a card another screen has since
 * put up. The id is cleared before the helper is told to hide or confirm.
 */
#include "OrlenApp/Permissions/QXDragCompanion.hpp"

#include <ostream>
#include <vector>

#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/QXDragCompanionRules.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"

namespace qx {

QXDragCompanion::QXDragCompanion(QXPermissionDragHelper& helper, Readings readings)
    : helper_(helper), readings_(std::move(readings)) {}

std::string QXDragCompanion::effectivePane(const QXPermission& permission) const {
    // Read only for the Accessibility pane, as the swap concerns no other.
    const bool accessibility = permission.settingsURL() == QXPermissionProbes::Pane::accessibility;
    // A reading that was not supplied counts as false. The trust reading is asked for only after
    // listening has been reported denied.
    const bool denied = accessibility && readings_.listenDenied && readings_.listenDenied();
    const bool trusted = denied && readings_.accessibilityTrusted && readings_.accessibilityTrusted();
    return QXDragCompanionRules::effectivePane(permission.settingsURL(), denied, trusted);
}

bool QXDragCompanion::isDragCapable(const QXPermission& permission) const {
    return QXDragCompanionRules::dragCapablePanes().count(effectivePane(permission)) > 0;
}

void QXDragCompanion::show(const QXWizardProduct& product, const QXWizardBrand& brand, const QXPermission& permission,
                           Mode mode, Arrival arrival) {
    // Leaves before either id is written, so a pane without a card changes neither the helper nor
    // the record of an earlier card.
    const auto pane = QXDragPanes::fromSettingsURL(effectivePane(permission));
    if (!pane) return;
    permissionID_ = permission.id();
    lastShownID_ = permission.id();
    QXPermissionDragHelper::Presentation p;
    p.pane = *pane;
    p.mode = mode == Mode::manualAdd ? QXDragMode::add : QXDragMode::notInList;
    p.appName = product.name;
    // Copies both colour functions, because `brand` is only borrowed for this call. `accent` is
    // called unchecked when `accentText` is empty, so it must be set then.
    p.accent = [colour = brand.accentText, fallback = brand.accent](bool dark) {
        return kitColor(colour ? colour(dark) : fallback(dark));
    };
    p.openSettings = false;
    p.onBack = [this] { helper_.returnToApp(); };
    p.arrival = std::move(arrival);
    helper_.present(std::move(p));
}

void QXDragCompanion::showDragCompanion(const std::optional<QXWizardBrand>& brand, const QXWizardProduct& product,
                                        const QXPermission& permission, Mode mode, Arrival arrival) {
    if (!brand) return;
    show(product, *brand, permission, mode, std::move(arrival));
}

void QXDragCompanion::hide() {
    permissionID_.reset();
    helper_.hide();
}

void QXDragCompanion::hide(const std::string& ifFor) {
    if (!permissionID_ || *permissionID_ != ifFor) return;
    permissionID_.reset();
    helper_.hide();
}

void QXDragCompanion::confirm(const std::string& ifFor) {
    if (!permissionID_ || *permissionID_ != ifFor) return;
    // With the id gone, a later hide() naming the same permission does nothing and leaves the
    // confirmation alone.
    permissionID_.reset();
    helper_.confirmGranted(std::nullopt);
}

std::optional<std::string> QXDragCompanion::plusLine(const QXPermission& permission) const {
    return QXDragCompanionRules::plusLine(isDragCapable(permission));
}

}  // namespace qx
