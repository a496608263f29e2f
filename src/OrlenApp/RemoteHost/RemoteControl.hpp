#pragma once
// The application's one owner of the phone remote: starts the control server
// with this computer's TLS identity and the pairing store, points the control
// log at the remote log and the activity list, and publishes the listening
// port, the certificate fingerprint and the last start failure. Main loop.
//
// Every accepted command is carried out on the main loop by its command
// executor (RemoteCommands) and answered with the state and a note.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "ChannelKeys/RemoteNavPolicy.hpp"
#include "ChannelKeys/SpatialNav.hpp"
#include "ControlNetwork/ControlServer.hpp"
#include "ControlNetwork/RelayLink.hpp"
#include "MediaControl/PairingCode.hpp"
#include "MediaControl/PairingLink.hpp"
#include "MediaControl/PairingStore.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NetworkPath.hpp"
#include "Platform/Published.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "RemoteHost/RemoteActivity.hpp"
#include "RemoteHost/RemoteCommands.hpp"
#include "RemoteHost/RemoteLog.hpp"
#include "ServiceState/ServiceLifecycle.hpp"

namespace orlen {

class AccountPairing;
class ChannelState;
class Defaults;
class JSONPairingStore;
class NotificationCenter;
class OrlenLiveWork;
class PairingService;
class RemoteNav;
class SystemSleep;

class RemoteControl : public Observable {
public:
    static constexpr const char* macIdFile = "remote-mac-id";
    // The relay's address and its certificate authority are
    // RemoteHostSettings::relayBase and relayCAFile.

    struct Environment {
        std::filesystem::path support;         // the support folder
        Defaults* defaults = nullptr;          // "orlen.remote.port"
        // A test copy of the app (RemoteHostVerify): its bound port is never
        // written back, and its relay starts only with `relayInTest`.
        bool testInstance = false;
        bool relayInTest = false;
        // Where a test copy keeps a fresh pairing link (written at the relay's
        // start and every 50 s while it has room for more phones); empty: none.
        std::filesystem::path pairingLinkFile;
        std::filesystem::path logFolder = RemoteLog::defaultFolder();
        // What command execution reaches (the channel state is the one
        // `start` is given; the installation id and the movement lines are
        // the host's own).
        RemoteCommands::Hooks commands;
        // Where the ring starts on a page where nothing carries it (the
        // playback automation's rule); empty: the spatial rule's first stop.
        std::function<std::optional<SpatialNav::Target>(const std::vector<RemoteNavPolicy::Item>&)> firstStop;
        // The pointer the in-page clicks and hovers go through; the
        // system's by default.
        std::optional<PagePointer::Environment> pagePointer;
        // Listen on 127.0.0.1 only (a test instance); the pairing link then
        // names 127.0.0.1.
        bool loopbackOnly = false;
        // This computer's address on the local network; LanAddress by default.
        std::function<std::optional<std::string>()> lanAddress;
        // Required: the time the phones' signed requests are checked against,
        // and the pairing code's age and the start's record.
        std::shared_ptr<Clock> clock;
        // The pairing code's age on a clock of its own (a test's), else `clock`.
        std::shared_ptr<Clock> pairingClock;
        // The relay links' timers (keep-alive, back-off), scaled for tests.
        double relayTimeScale = 1.0;
        // The bus logind's wake signal is heard on: the system bus when empty.
        std::string systemBus;
        // Starts watching the network path: the handler runs on the watcher's
        // thread for every path it sees, and the watch lasts as long as what
        // this returns. The system's monitor by default.
        std::function<std::shared_ptr<void>(NetworkPathMonitor::Handler)> watchPath;
        // Pairing by account: started with the server, rotated after a
        // Forget, and the source of the account code. None: no phone pairs
        // by account.
        AccountPairing* accountPairing = nullptr;
    };

    // The commands post their notices on `notifications` and stamp `liveWork`.
    RemoteControl(Environment environment, NotificationCenter& notifications, OrlenLiveWork& liveWork);
    ~RemoteControl() override;
    // The quit's close, every object still alive: the remote log's queued
    // lines are written and the pairing link file is taken back.
    void closeFiles();

    Published<std::uint16_t> port{this, 0};
    Published<std::optional<std::string>> fingerprint{this, std::nullopt};
    Published<std::optional<std::string>> failure{this, std::nullopt};
    Published<std::optional<PairingCode>> code{this, std::nullopt};
    Published<std::vector<Pairing>> paired{this, {}};
    // Phones whose relay link was connected at the last reconcile.
    Published<std::set<std::string>> relayConnected{this, {}};
    // Whether phones can reach this computer through the relay at all: a
    // relay address is configured and its links could be started. Without it
    // a phone reaches this computer on the home network only.
    Published<bool> relayRunning{this, false};

    // Starts the server once (again after a failed start). `channels` is kept
    // for command execution.
    void start(ChannelState* channels);
    // The channel state the last start was given (none before one).
    ChannelState* channels() const { return channels_; }
    const ServiceLifecycle& life() const { return life_; }
    RemoteActivity& activity() { return activity_; }
    RemoteLog& log() { return log_; }
    RemoteCommands& commands() { return *commands_; }
    RemoteNav& nav() { return *nav_; }
    // The desktop pointer the in-page presses go through.
    PagePointer& pagePointer() { return *pagePointer_; }
    // A command from this computer (the Apple TV remote): carried out as a
    // phone's would be, without a signature check; its answer is dropped.
    void performLocal(ControlRequest::Command command);
    bool running() const { return server_ != nullptr; }

    // The home-mesh advertisement's values: {"control": port, "tls": "1"/"0"};
    // empty before the server listens.
    std::map<std::string, std::string> txtRecord() const;
    // The stable id of this installation ("remote-mac-id").
    std::string installationId() const;
    static std::string installationId(const std::filesystem::path& support);
    // This computer's name, else "Computer".
    static std::string macName();

    // Shows a fresh six-digit code and opens pairing; a tick every second
    // drops the code once it expires and lists phones that finished pairing.
    void beginPairing();
    void endPairing();
    // The "orlen://pair" link of the code on show: none without a listening
    // port, a live code, an address or a certificate fingerprint (a plain
    // link would hand the code to anyone listening).
    std::optional<PairingLink> pairLink() const;
    // Forgets a phone; a removal that fails is logged.
    void forget(const std::string& deviceId);
    // Publishes the store's pairings in `paired` again (none without a store).
    void refreshPaired();

    // One relay link for every paired phone with key material, none for
    // forgotten phones; refreshes relayConnected. Every 20 s once started.
    void reconcileRelay();
    // Every link reconnects at once (waking from sleep, a new network).
    void reconnectRelay();
    // A network path the watcher saw (main loop): a new path that is usable,
    // after the first one heard, reconnects every link.
    void notePath(const NetworkPath& path);
    // Whether going from the path signature `before` to `path` reconnects.
    static bool pathReconnects(const std::string& before, const NetworkPath& path);
    static constexpr const char* pathThreadLabel = "com.marivone.orlen.relay-path";
    std::size_t relayLinkCount() const { return relayLinks_.size(); }
    // Outside a test copy always; in one only when its relay was asked for.
    bool relayAllowedHere() const { return !env_.testInstance || env_.relayInTest; }

    // The port to ask for, from the stored preference: 0 (any) below 1025.
    static std::uint16_t askedPort(std::optional<std::int64_t> preference);
    // Whether the bound port is written back.
    static bool storesPort(std::uint16_t bound, std::optional<std::int64_t> preference, bool testInstance);

private:
    void startRelay();
    void mintLinkFile(const std::filesystem::path& file);
    // Takes back the pairing link file this host wrote, which names a port
    // and a code that end with it (a file another copy has written since is
    // left to it).
    void withdrawLinkFile();
    double now() const;
    // When the start ended, for its record.
    ServiceLifecycle::Date startedAt() const;
    std::optional<std::string> startSteps(std::unique_ptr<ControlServer>& server, std::string& note,
                                          std::string& fingerprintText);

    Environment env_;
    NotificationCenter& notifications_;
    OrlenLiveWork& liveWork_;
    RemoteLog log_;
    RemoteActivity activity_;
    ServiceLifecycle life_;
    ChannelState* channels_ = nullptr;
    std::shared_ptr<JSONPairingStore> store_;
    std::shared_ptr<PairingService> pairing_;
    std::unique_ptr<PagePointer> pagePointer_;
    std::unique_ptr<RemoteNav> nav_;
    std::unique_ptr<RemoteCommands> commands_;
    std::unique_ptr<ControlServer> server_;
    ScopedTimer codeTimer_;
    ScopedTimer linkTimer_;
    // The test copy's link file and the link last written to it.
    std::optional<std::filesystem::path> linkFile_;
    std::string linkWritten_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The server as the relay links' dispatch sees it from their thread:
    // cleared before the server goes, so a late request gets "not_ready".
    struct RelayServer {
        std::mutex lock;
        ControlServer* server = nullptr;
    };
    std::shared_ptr<RelayServer> relayServer_ = std::make_shared<RelayServer>();
    std::string relayBase_;
    std::unique_ptr<RelayIO> relayIO_;
    std::map<std::string, std::shared_ptr<RelayLink>> relayLinks_;
    ScopedTimer relayTimer_;
    std::unique_ptr<SystemSleep> wake_;
    std::shared_ptr<void> pathMonitor_;
    std::string lastPathSignature_;
};

}  // namespace orlen
