#pragma once
// The wizard's one way to show, hide and confirm the grant card: it decides
// whether a permission's pane is one a card can stand for, shows the card for
// that pane (the application's own, in the brand's accent, never opening the
// pane itself: the caller already did), and remembers which permission it
// showed the card for, so that a screen takes down or confirms only its own.
// The card itself, its window slot, loop and model, are the drag helper's.
// One instance, made by whoever owns the wizard window. Main loop only.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXWizardBrand.hpp"
#include "PermissionKit/QXWizardProduct.hpp"

namespace qx {

class QXDragCompanion {
public:
    enum class Mode { manualAdd, notInList };
    using Arrival = QXPermissionDragHelper::Arrival;

    // The two readings the pane swap needs: listen access is denied, the
    // process is trusted for Accessibility.
    struct Readings {
        std::function<bool()> listenDenied;
        std::function<bool()> accessibilityTrusted;
    };

    QXDragCompanion(QXPermissionDragHelper& helper, Readings readings);

    // No caller here asks for the not-in-list mode; the delay is kept for one.
    int notInListDelay = 20;

    // The pane the permission's card stands for, and whether there is one.
    std::string effectivePane(const QXPermission& permission) const;
    bool isDragCapable(const QXPermission& permission) const;

    // Records the permission and shows its card (the card stays when it
    // already stands for that pane); nothing for a pane no card stands for.
    void show(const QXWizardProduct& product, const QXWizardBrand& brand, const QXPermission& permission, Mode mode,
              Arrival arrival = {});
    // show() with the wizard's brand; nothing while the wizard has none.
    void showDragCompanion(const std::optional<QXWizardBrand>& brand, const QXWizardProduct& product,
                           const QXPermission& permission, Mode mode, Arrival arrival = {});
    void hide();
    void hide(const std::string& ifFor);
    void confirm(const std::string& ifFor);
    bool isShowing() const { return helper_.isShowing(); }
    const std::optional<std::string>& permissionID() const { return permissionID_; }
    const std::optional<std::string>& lastShownID() const { return lastShownID_; }

    // The line a screen adds for a prompt that did not come; none for a pane
    // no card stands for.
    std::optional<std::string> plusLine(const QXPermission& permission) const;

private:
    QXPermissionDragHelper& helper_;
    Readings readings_;
    std::optional<std::string> permissionID_;
    std::optional<std::string> lastShownID_;
};

}  // namespace qx
