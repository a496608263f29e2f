#pragma once
// What the launch steps and the quit path ask of subsystems that sit above the
// shell. Each subsystem implements its own interface; the composition root
// names every one of them when it makes the launch services (a reference
// each, so a root that leaves one out does not compile), and a launch step
// never meets an empty slot.
#include <functional>
#include <string>
#include <vector>

#include "Support/OrlenBrand.hpp"

namespace orlen {

// Launch timing marks ("will finish launching", "bench quit"...).
class LaunchTiming {
public:
    virtual ~LaunchTiming() = default;
    virtual void mark(const std::string& text) = 0;
};

// The "orlen" link handler, registered at will-finish-launching; links that
// arrive (from this launch or a later one) are handed to it.
class LinkRouter {
public:
    virtual ~LinkRouter() = default;
    virtual void registerHandler() = 0;
    virtual void handle(const std::string& uri) = 0;
    // True when the router brings a window of its own forward (else the hub shows).
    virtual bool presentsWindow() const = 0;
};

// The open-documents handler: media files handed to the application.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void registerHandler() = 0;
    virtual void open(const std::vector<std::string>& paths) = 0;
};

class TouchSupport {
public:
    virtual ~TouchSupport() = default;
    virtual void install(const std::string& app, bool longPressMenus, bool dragScroll) = 0;
};

class FeedbackReporter {
public:
    virtual ~FeedbackReporter() = default;
    virtual void activate(const std::string& appKey, const std::string& ingestKey) = 0;
};

// The Quick Player as the application's frame sees it.
class QuickPlayerLaunch {
public:
    virtual ~QuickPlayerLaunch() = default;
    // Marks launching finished; true when this launch opened files and leaves
    // the hub asleep.
    virtual bool launchFinished() = 0;
    // Runs `work` after the first Quick Player picture.
    virtual void afterFirstPixels(std::function<void()> work) = 0;
    // The `shown` reading of every Quick Player controller.
    virtual std::vector<bool> controllersShown() = 0;
    // Starts loading the video decoder and the sound server's client in the
    // background while the application starts; returns at once. Nothing to
    // warm by default.
    virtual void warmUp() {}
};

class UpdaterLaunch {
public:
    virtual ~UpdaterLaunch() = default;
    virtual void connect(const std::string& appKey, std::function<bool()> mustNotInstallNow) = 0;
    // The update screens take the application's name and its accent colour.
    virtual void adoptExperience(const std::string& appName, const OrlenBrand::Color& accent) = 0;
    virtual void installDialogs() = 0;
    virtual void start() = 0;
};

class CloudSync {
public:
    virtual ~CloudSync() = default;
    virtual void startAutoPush() = 0;
};

// The logo mark and the play colour.
class BrandLaunch {
public:
    virtual ~BrandLaunch() = default;
    virtual void migrateMarkToShippedOnce() = 0;
    virtual void applyMark() = 0;
    virtual void pullPlayColor() = 0;
};

class AppearanceLaunch {
public:
    virtual ~AppearanceLaunch() = default;
    virtual void apply() = 0;
};

class PermissionsLaunch {
public:
    virtual ~PermissionsLaunch() = default;
    virtual void configure(bool writeState) = 0;
};

// The record of the installed program kept for the account service.
class InstallRecord {
public:
    virtual ~InstallRecord() = default;
    virtual void recordInstalledBinary() = 0;
};

// Off-screen renders a launch may be asked for.
class RenderJobs {
public:
    virtual ~RenderJobs() = default;
    virtual void batteryCards(const std::string& folder) = 0;
    virtual void comingSoonIfAsked() = 0;
    virtual void homeIfAsked() = 0;
    virtual void settingsIfAsked() = 0;
};

// What watches over a hub on a screen once it has launched.
class ScreenGuards {
public:
    virtual ~ScreenGuards() = default;
    virtual void startBigScreenOffer() = 0;
    virtual void startBatteryGuard() = 0;
};

// Puts the lid-closed setting back at quit (television attached false,
// quitting true, battery 100, floor 10), then calls `done`.
class ClamshellQuit {
public:
    virtual ~ClamshellQuit() = default;
    virtual void restore(std::function<void()> done) = 0;
};

// Every subsystem the launch steps call, in no particular order. The
// composition root names each one when it makes this; none can be left out
// (a reference member without an initializer does not compile) and none is
// set afterwards.
struct LaunchServices {
    LaunchTiming& timing;
    LinkRouter& links;
    FileOpener& files;
    TouchSupport& touch;
    FeedbackReporter& feedback;
    QuickPlayerLaunch& quickPlayer;
    UpdaterLaunch& updater;
    CloudSync& cloudSync;
    BrandLaunch& brand;
    AppearanceLaunch& appearance;
    PermissionsLaunch& permissions;
    InstallRecord& installRecord;
    RenderJobs& renders;
    ScreenGuards& guards;
    ClamshellQuit& clamshell;
};

}  // namespace orlen
