#pragma once
// The application's two optional permissions and its two entry points into
// the permission wizard. The phone's trackpad moves this computer's pointer,
// which needs a pointer route (`trackpad`, id "accessibility"); an Apple TV
// remote is read from its raw HID nodes, which need read access
// (`siriRemote`, id "input-monitoring"). Without either the application works;
// only that remote feature stays off.
//
// `configure` hands the product, the brand and the two records to the wizard
// once per process (the first call's `writeState` decides); `offer` opens the
// wizard for a missing grant at most once per launch. Main loop only.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "MediaShell/Palette.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXWizardBrand.hpp"
#include "PermissionKit/QXWizardPort.hpp"
#include "PermissionKit/QXWizardProduct.hpp"

namespace orlen {

class OrlenPermissions {
public:
    struct Services {
        qx::QXWizardPort& wizard;
        qx::QXPermissionProbes& probes;
        // The application's icon mark, made only when a wizard screen shows it.
        qx::QXViewMaker mark;
        // The control log (its sink drops the line when none is set).
        std::function<void(const std::string&)> log;
        // The colours the brand answers with, copied at configuration.
        const Palette& dark;
        const Palette& light;
    };

    static constexpr const char* offeredLine = "permissions: offered the wizard for ";
    // Shown by the permission screen when the pointer route is the virtual input device.
    static constexpr const char* pointerScopeNote =
        "On this system the pointer access lets every program you run use the virtual input device, not only "
        "Orlen Player. You can take it back in Settings.";

    explicit OrlenPermissions(Services services);

    // `pointerScopeNote` while the pointer's route is the virtual input device; else none.
    std::optional<std::string> pointerScope() const;
    // The note a permission's screen shows under its boundary: the pointer's
    // scope for the trackpad, none for any other.
    std::optional<std::string> scopeNote(const qx::QXPermission& permission) const;

    // The two records, built on first use.
    const qx::QXPermission& trackpad();
    const qx::QXPermission& siriRemote();

    void configure(bool writeState);
    void offer(const qx::QXPermission& permission);

    bool configured() const { return configured_; }
    const std::set<std::string>& offeredThisLaunch() const { return offered_; }

    static qx::QXWizardProduct product();
    // Each colour is the dark palette's for the dark appearance and the light one's otherwise.
    static qx::QXWizardBrand brand(const Palette& dark, const Palette& light, qx::QXViewMaker mark);

private:
    Services s_;
    std::optional<qx::QXPermission> trackpad_;
    std::optional<qx::QXPermission> siriRemote_;
    bool configured_ = false;
    std::set<std::string> offered_;
};

}  // namespace orlen
