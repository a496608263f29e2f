#pragma once
// The updater inside the application: its configuration, the hooks through
// which the application and the update screens plug in, its preferences, its
// work queue and state lock, the start at launch, the scheduled, signalled and
// requested checks, status lines and notices, the running copy's version and
// the counting of swaps that did not take. The composition root makes one
// and hands it every part it uses; nothing of it is process-wide.
//
// What a check does (the feed, the download, the install) is the UpdateFlow
// it is given; the feed document and the version rules are Appcast's; the
// download, its proofs and the staging are UpdateDownload's, and the staged
// update waits in the pending record here.
#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "QXUSwap/Seal.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "Updater/InstallHold.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/Appcast.hpp"
#include "UpdaterService/UpdateCheckSignal.hpp"
#include "UpdaterService/UpdateDownload.hpp"
#include "UpdaterService/UpdateFlow.hpp"

namespace orlen {
class Defaults;
class PreferenceStores;
class SerialQueue;
class Timeline;
}  // namespace orlen

namespace qx {

class QXUpdateService {
public:
    // Its preferences (in `qxStore`) are UpdaterServiceSettings'.
    // Failed swaps of one version after which background checks pause it.
    static constexpr int kSwapAttempts = 3;
    // The feed's origin may be set as UpdaterServiceSettings::feedBase (in the standard store).
    // The variable naming the suite `qxStore` lives in.
    static constexpr const char* kDefaultsSuiteVariable = "FLEET_CAPTURE_DEFAULTS_SUITE";

    struct Config {
        // The update feed's https origin; empty: no feed, the updater is off.
        std::string feedBase{};
        // The key id of the publisher key every installed copy must be sealed by.
        std::string teamID{};
        // The keys an update's archive must be signed and its copy sealed with.
        std::vector<Seal::PublicKey> publisherKeys{};
        // Where updates are downloaded and unpacked (StagingFolder::defaultRoot()).
        std::string stagingRoot{};
        // The running install folder and the home folder its location is judged in.
        std::string bundlePath{};
        std::string home{};
        // The shared installation lock's folder.
        std::string lockRoot = SwapPaths::kLockRoot;
        // The first check after start, and the period of the checks after it (s).
        double firstCheckAfter = 20;
        double checkEvery = 21600;
    };

    // Everything the service uses, made by its owner and outliving it.
    struct Parts {
        Config config;
        orlen::HttpClient& http;
        orlen::Defaults& store;  // qxStore
        orlen::SerialQueue& q;   // "qx.update"
        const orlen::EnvMap& environment;
        orlen::Timeline& clock;
        GDBusConnection* sessionBus = nullptr;  // none: no check signal
        UpdateFlow& flow;
    };

    // The hooks, each with a harmless value until the application assigns it
    // (before start(); only read afterwards).
    struct Hooks {
        std::function<void(const std::string&)> onStatus = [](const std::string&) {};
        std::function<void(const std::string&)> onPendingUpdate = [](const std::string&) {};
        std::function<void(const std::string&)> onJustUpdated = [](const std::string&) {};
        std::function<bool()> shouldDeferInstall = [] { return false; };
        std::function<bool()> mustNotInstallNow = [] { return false; };
        // presentNotice and presentConfirm: the application's dialogs, when installed.
        QXUpdatePrompts* prompts = nullptr;
    };

    explicit QXUpdateService(Parts parts);
    // Stops the timers and the signal; waits for work queued on `q`.
    ~QXUpdateService();
    QXUpdateService(const QXUpdateService&) = delete;
    QXUpdateService& operator=(const QXUpdateService&) = delete;

    // The preference store: the suite named by FLEET_CAPTURE_DEFAULTS_SUITE
    // when it is set and not empty, else the standard one. Chosen once, by
    // the owner, when it makes the service.
    static orlen::Defaults& qxStore(orlen::PreferenceStores& stores, const orlen::EnvMap& environment);
    // The three automatic switches (check, download, install) together: on
    // exactly when none of them is stored off (unset reads on); setting it
    // writes its value to all three.
    static bool fullyAutomatic(const orlen::Defaults& store);
    static void setFullyAutomatic(orlen::Defaults& store, bool on);
    // The feed origin: the setting, else this build's; only an https origin
    // counts (anything else is logged and gives none).
    static std::string feedBaseFrom(const orlen::Defaults& settings, const std::string& buildDefault);
    // What this build was made with: its feed origin (empty in a source
    // build) and the key id of its first publisher key (empty without one).
    static std::string buildFeedBase();
    static std::string buildTeamID();
    // The publisher keys as the build names them (base64, ";"-separated).
    static std::string buildPublisherKeys();

    // ------------------------------------------------ the application's part
    // Sets the app key and the live-work hook (which declares live work).
    void connect(const std::string& appKey, std::function<bool()> mustNotInstallNow);
    // presentNotice and presentConfirm.
    void installDialogs(QXUpdatePrompts& prompts);
    // The update screens' hooks.
    void adopt(std::function<bool()> shouldDeferInstall, std::function<void(const std::string&)> onPendingUpdate,
               std::function<void(const std::string&)> onJustUpdated);
    // The menu controller's status line: `wrap` gets the hook so far and gives the new one.
    void wrapOnStatus(const std::function<std::function<void(const std::string&)>(
                          std::function<void(const std::string&)>)>& wrap);

    // Once, on the main thread, after the hooks.
    void start();
    // Asks for one check; from any thread. Returns at once.
    void checkNow(bool interactive);

    // ------------------------------------------------------------ readings
    const std::string& appKey() const { return appKey_; }
    const std::string& feedBase() const { return config_.feedBase; }
    const std::string& teamID() const { return config_.teamID; }
    const std::string& bundlePath() const { return config_.bundlePath; }
    const std::string& home() const { return config_.home; }
    bool autoEnabled() const;
    bool inFlight() const { return inFlight_.load(); }
    bool liveWorkDeclared() const { return liveWorkDeclared_; }
    // The hooks as assigned (presentNotice and presentConfirm are `prompts`,
    // none until the dialogs are installed).
    std::shared_ptr<const Hooks> hooks() const { return hooks_; }
    // Runs `job` on the main loop with the hooks, unless this service has
    // ended by then: what the hooks call (the application's status line and
    // dialogs) ends with it, so work still queued when it ends must not reach
    // them. `ended`, when given, runs in its place.
    void onMainWithHooks(std::function<void(const Hooks&)> job, std::function<void()> ended = nullptr) const;
    // The live-work and deferral hooks, called on `q`.
    bool mustNotInstallNow() const { return hooks_->mustNotInstallNow(); }
    bool shouldDeferInstall() const { return hooks_->shouldDeferInstall(); }
    // Guards the pending update record and the swap-handed-over flag.
    std::mutex& stateLock() { return stateLock_; }
    orlen::SerialQueue& q() { return q_; }
    orlen::Defaults& store() { return store_; }

    // The running copy's version and build (its bundle.json as launched).
    struct Version {
        std::string version;
        std::int64_t build = 0;
        bool operator==(const Version&) const = default;
    };
    Version currentVersion() const;
    // The copy now on disk (a swap may have replaced the running one).
    std::optional<Version> diskVersion() const;

    // The feed, fetched and validated; none on any failure.
    std::optional<Appcast> fetchAppcast();
    // One request of update traffic: https only, redirects included, at most
    // 180 s; the body of a 200 answer, else none.
    std::optional<std::string> syncFetch(orlen::HttpClient::Request request);

    // The same for a body handed to `take` as it arrives (HttpClient's
    // streamed GET): true once a whole 200 answer went to it.
    bool syncFetchTo(orlen::HttpClient::Request request, const std::function<bool(std::string_view)>& take);

    // ------------------------------------------------ download and staging
    // The staged install folder of the update `feed` names, proven and
    // unpacked (UpdateDownload), or the refusal. On `q`.
    std::expected<std::string, QXUpdate::Error> downloadAndVerify(const Appcast& feed);

    // Runs the tool at the absolute path `tool` with `args`, its standard
    // output and error joined: ok when it exits 0, and what it wrote (empty
    // when that is not UTF-8). (false, "") when it cannot be started.
    struct ToolResult {
        bool ok = false;
        std::string out;
    };
    static ToolResult run(const std::string& tool, const std::vector<std::string>& args);

    // The pending update, in memory only, each operation whole under stateLock.
    struct Claimed {
        std::string staged;
        std::optional<std::string> version;
    };
    struct PendingMeta {
        std::optional<std::string> version, notes, notesURL;
        bool critical = false;
    };
    // Replaces the whole record with `staged` and the feed's version, notes,
    // notes address and critical flag.
    void hold(const std::string& staged, const Appcast& feed);
    // Takes the staged folder out of the record (with its version); the rest stays.
    std::optional<Claimed> claimPending();
    // Puts `staged` back only when nothing is pending now (a newer hold wins).
    void returnPending(const std::string& staged);
    bool hasPendingUpdate();
    PendingMeta pendingMeta();

    // Traces the line, then hands it to onStatus on the main loop.
    void status(const std::string& text);
    // A notice on the main loop (only for checks the user asked for).
    void alert(const std::string& title, const std::string& message);

    // Lines the service writes.
    static constexpr const char* kNoFeedLine = "[QXUpdate] no update feed set; updater disabled";
    static constexpr const char* kNoAppKeyLine = "[QXUpdate] appKey not set; updater disabled";
    static constexpr const char* kTestInstanceLine =
        "[QXUpdate] test or probe instance: updater off, so the feed cannot replace this build";
    static constexpr const char* kSwitchedOffLine = "[QXUpdate] QX_UPDATE_OFF=1: updater off for this process";

private:
    bool beforeStart(const char* what) const;
    // Why this copy cannot be updated in place (a trace's words), or none.
    std::optional<std::string> placeRefusal(std::string* title, std::string* message) const;
    void settleLastSwap();
    void backgroundCheckIfEnabled();
    void armPeriodicCheck();
    void warnBuild(const std::string& text) const;

    Config config_;
    orlen::HttpClient& http_;
    orlen::Defaults& store_;
    orlen::SerialQueue& q_;
    const orlen::EnvMap& environment_;
    orlen::Timeline& clock_;
    GDBusConnection* sessionBus_;
    UpdateFlow& flow_;

    std::string appKey_;
    // Shared with work posted to the main loop, which may outlive the service.
    std::shared_ptr<Hooks> hooks_ = std::make_shared<Hooks>();
    bool liveWorkDeclared_ = false;
    bool started_ = false;
    std::atomic<bool> inFlight_{false};
    std::mutex stateLock_;
    // The running copy's identity as launched: version, and the build as written.
    std::string runningVersion_ = "0";
    std::optional<std::string> runningBuildText_;
    bool bundleReadable_ = false;

    InstallHold hold_;
    Seal seal_;
    UpdateDownload download_;
    // The pending update record (stateLock_).
    std::optional<std::string> pendingStaged_;
    PendingMeta pending_;
    std::unique_ptr<UpdateCheckSignal> signal_;
    orlen::MainQueue::Timer firstCheck_;
    orlen::MainQueue::Timer timer_;
};

}  // namespace qx
