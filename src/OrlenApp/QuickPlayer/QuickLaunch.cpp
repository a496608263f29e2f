/*
 * Keeps two facts that settle whether the hub sleeps: local files came before launching finished,
 * and nobody has asked for the hub since. received() can set the first only until
 * finishLaunching() runs, and showHub() sets the second for good. Each hook is tested before its
 * call, so an empty one is skipped.
 */
#include "OrlenApp/QuickPlayer/QuickLaunch.hpp"

namespace orlen {

QuickLaunch::QuickLaunch(Hooks hooks, bool headless) : hooks_(std::move(hooks)), headless_(headless) {}

void QuickLaunch::mark(const std::string& line) {
    if (hooks_.mark) hooks_.mark(line);
}

bool QuickLaunch::received(const std::vector<Item>& items) {
    mark("odoc: " + std::to_string(items.size()) + " file(s) " + (finishedLaunching_ ? "while running" : "at launch"));
    std::vector<std::filesystem::path> files;
    // Items without a path still count in the line logged above: three items with one local file
    // log 3 and open 1.
    for (const auto& item : items)
        if (!item.path.empty()) files.push_back(item.path);
    if (files.empty()) return false;
    if (!finishedLaunching_) launchedForFiles_ = true;
    if (hooks_.open) hooks_.open(std::move(files));
    return true;
}

bool QuickLaunch::finishLaunching() {
    finishedLaunching_ = true;
    return launchedForFiles_;
}

void QuickLaunch::showHub() {
    // Set before any hook runs, so a hub window built inside openHubWindow already finds the gate
    // open.
    hubRequested_ = true;
    bool visible = hooks_.hubVisible && hooks_.hubVisible();
    bool minimized = hooks_.hubMinimized && hooks_.hubMinimized();
    if (visible || minimized) {
        if (hooks_.bringHubForward) hooks_.bringHubForward();
        return;
    }
    if (hooks_.openHubWindow) hooks_.openHubWindow();
}

void QuickLaunch::showHubIfAsleep() {
    bool awake = !launchedForFiles_ || hubRequested_;
    if (awake && hooks_.hubVisible && hooks_.hubVisible()) return;
    showHub();
}

void QuickLaunch::startDeferredHubServices() {
    if (!launchedForFiles_ || hubServicesStarted_) return;
    // Set ahead of the headless return, so a headless run also counts as started.
    hubServicesStarted_ = true;
    if (headless_) return;
    if (hooks_.startBigScreenOffer) hooks_.startBigScreenOffer();
    if (hooks_.startBatteryGuard) hooks_.startBatteryGuard();
    mark("hub services started (big-screen offer, battery guard)");
}

void QuickLaunch::closedUnseen() { mark(closedUnseenLine); }

}  // namespace orlen
