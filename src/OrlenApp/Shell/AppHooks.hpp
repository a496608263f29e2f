#pragma once
// The calls the application makes into subsystems at launch and quit. Each
// subsystem fills its own slots when it is part of the build; an empty slot is
// skipped (that subsystem is not part of the build yet).
#include <functional>
#include <string>
#include <vector>

namespace orlen {

struct AppHooks {
    static AppHooks& shared();

    // Launch timing marks ("will finish launching", "bench quit"...).
    std::function<void(const std::string& mark)> timingMark;

    // Will finish launching: the "orlen" link handler and the open-documents
    // handler are registered. Links and files that arrive are handed to them.
    std::function<void()> registerLinkHandler;
    std::function<void(const std::string& uri)> handleLink;
    std::function<void()> registerOpenHandler;
    std::function<void(const std::vector<std::string>& paths)> openFiles;

    // Did finish launching, in the order they run.
    std::function<void(const std::string& app, bool longPressMenus, bool dragScroll)> touchReadyInstall;
    std::function<void(const std::string& appKey, const std::string& ingestKey)> feedbackActivate;
    // Marks launching finished; answers true when this launch opened files and
    // leaves the hub asleep.
    std::function<bool()> quickLaunchFinished;
    std::function<void(const std::string& appKey, std::function<bool()> mustNotInstallNow)> updaterConnect;
    std::function<void(const std::string& appName)> updateExperienceAdopt;
    std::function<void()> cloudSyncStartAutoPush;
    std::function<void()> installUpdaterDialogs;
    std::function<void()> updaterStart;
    std::function<void()> markMigrateToShippedOnce;
    std::function<void()> markApply;
    std::function<void()> playColorPull;
    std::function<void(std::function<void()> work)> quickPlayerAfterFirstPixels;
    std::function<void()> appearanceApply;
    std::function<void(bool writeState)> permissionsConfigure;
    std::function<void()> pellimarRecordInstalledBinary;
    std::function<void(const std::string& folder)> batteryRenderCards;
    std::function<void()> comingSoonRenderStartIfAsked;
    std::function<void()> homeRenderStartIfAsked;
    std::function<void()> settingsRenderStartIfAsked;
    std::function<void()> bigScreenOfferStart;
    std::function<void()> batteryGuardStart;

    // Quit: puts the lid-closed setting back (television attached false,
    // quitting true, battery 100, floor 10), then calls `done`.
    std::function<void(std::function<void()> done)> clamshellRestore;
    // The `shown` reading of every Quick Player controller.
    std::function<std::vector<bool>()> quickPlayerControllersShown;

    // The main window's content appeared / went away (start-up work, mesh stop).
    std::function<void()> mainContentAppeared;
    std::function<void()> mainContentDisappeared;
    // Television mode holds the main window (window memory leaves it alone).
    std::function<bool()> televisionActive;
};

}  // namespace orlen
