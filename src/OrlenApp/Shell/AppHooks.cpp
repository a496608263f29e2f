#include "Shell/AppHooks.hpp"

namespace orlen {

AppHooks& AppHooks::shared() {
    static AppHooks hooks;
    return hooks;
}

std::vector<std::string> AppHooks::darkNames() const {
    std::vector<std::string> dark;
    auto check = [&](bool filled, const char* name) {
        if (!filled) dark.emplace_back(name);
    };
    check(bool(timingMark), "QuickTiming.mark");
    check(bool(registerLinkHandler), "OrlenLinkRouter.Handler");
    check(bool(handleLink), "OrlenLinkRouter.handle");
    check(bool(registerOpenHandler), "QuickLaunch.OpenHandler");
    check(bool(openFiles), "QuickLaunch.open");
    check(bool(touchReadyInstall), "TouchReady.install");
    check(bool(feedbackActivate), "FeedbackReporter.activate");
    check(bool(quickLaunchFinished), "QuickLaunch.finishedLaunching");
    check(bool(updaterConnect), "QXUpdate.mustNotInstallNow");
    check(bool(updateExperienceAdopt), "QXUpdateExperience.adopt");
    check(bool(cloudSyncStartAutoPush), "ChannelCloudSync.startAutoPush");
    check(bool(installUpdaterDialogs), "MenuKitBridge.installUpdaterDialogs");
    check(bool(updaterStart), "QXUpdate.start");
    check(bool(markMigrateToShippedOnce), "OrlenMarkChoice.migrateToShippedOnce");
    check(bool(markApply), "OrlenMarkChoice.apply");
    check(bool(playColorPull), "PlayColorSync.pull");
    check(bool(quickPlayerAfterFirstPixels), "QuickPlayer.afterFirstPixels");
    check(bool(appearanceApply), "OrlenAppearance.apply");
    check(bool(permissionsConfigure), "OrlenPermissions.configure");
    check(bool(pellimarRecordInstalledBinary), "PellimarCLI.recordInstalledBinary");
    check(bool(batteryRenderCards), "BatteryGuard.renderCards");
    check(bool(comingSoonRenderStartIfAsked), "ComingSoonRender.startIfAsked");
    check(bool(homeRenderStartIfAsked), "HomeRender.startIfAsked");
    check(bool(settingsRenderStartIfAsked), "SettingsRender.startIfAsked");
    check(bool(bigScreenOfferStart), "BigScreenOffer.start");
    check(bool(batteryGuardStart), "BatteryGuard.start");
    check(bool(clamshellRestore), "ClamshellControl.restoreIfNeeded");
    check(bool(quickPlayerControllersShown), "QuickPlayer.controllers");
    check(bool(mainContentAppeared), "main content appear action");
    check(bool(mainContentDisappeared), "MeshCoordinator.stop");
    check(bool(televisionActive), "TelevisionMode.active");
    return dark;
}

}  // namespace orlen
