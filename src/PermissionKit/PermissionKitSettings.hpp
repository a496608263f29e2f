#pragma once
// The preferences of the permission wizard and its helpers. Most live in the
// wizard's own store (`qxStore`), one per product under its slug; the look
// lives in the standard store. Read and written through these handles only;
// see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace qx {

struct PermissionKitSettings {
    // Standard store: the wizard's look by its raw value (QXWizardStyles::current).
    static constexpr orlen::Setting<std::string> wizardStyle{"QXPermissionWizardStyle", ""};

    // Wizard store, per product slug:
    // the permissions seen held at least once (sorted ids; QXPermissionState's mirror),
    static constexpr orlen::SettingFamily<orlen::SettingList> heldOnce{"QXPermissionWizard.heldOnce."};
    // whether the installed copy was ever launched,
    static constexpr orlen::SettingFamily<bool> launchedInstalled{"QXPermissionWizard.launchedInstalled.", false};
    // the permissions the person skipped (ids),
    static constexpr orlen::SettingFamily<orlen::SettingList> skipped{"QXPermissionWizard.skipped."};
    // the quiet restart waiting to be judged ({"ids", "at", "early"}),
    static constexpr orlen::SettingFamily<orlen::SettingObject> restartPending{"QXPermissionWizard.restartPending."};
    // the restarts that did not hold, id to [count, at], and the older list
    // form of the same (ids only), read and then replaced by the map,
    static constexpr orlen::SettingFamily<orlen::SettingObject> restartDidNotHoldAt{
        "QXPermissionWizard.restartDidNotHoldAt."};
    static constexpr orlen::SettingFamily<orlen::SettingList> restartDidNotHold{"QXPermissionWizard.restartDidNotHold."};
    // the losses already told (ids; QXLossNotice),
    static constexpr orlen::SettingFamily<orlen::SettingList> lossSurfaced{"QXPermissionWizard.lossSurfaced."};
    // when the product's copy identity last changed, seconds since 1970
    // (QXSystemSettingsRefresh),
    static constexpr orlen::SettingFamily<double> identityEpoch{"QXSystemSettingsRefresh.identityEpoch.", 0};
    // the bundle ids whose permission stub was already reset (QXLegacyRepairActions).
    static constexpr orlen::SettingFamily<orlen::SettingList> stubReset{"QXLegacyIdentityRepair.stubReset."};
    // Per "<slug>.<build>": when this build was first seen, seconds since 1970 (QXDecisionFile).
    static constexpr orlen::SettingFamily<double> buildFirstSeen{"QXPermissionWizard.buildFirstSeen.", 0};
    // Per permission id: the fix the screen offers (a relaunch) was tried.
    static constexpr orlen::SettingFamily<bool> relaunchTried{"QXPermWizard.relaunchTried.", false};

    // Wizard store: when the wizard relaunched in the middle of its setup,
    // seconds since 1970 (read once at the next launch, then removed).
    static constexpr orlen::Setting<double> midSetupRelaunchAt{"QXPermWizard.midSetupRelaunchAt", 0};
    // The bundle ids the act hook treats as fixtures (a list of text).
    static constexpr orlen::Setting<orlen::SettingList> actHookFixtures{"QXActHook.fixtureBundleIDs"};
};

}  // namespace qx
