/*
 * Runs the host side of the phone remote: a TLS control server takes requests, RemoteCommands
 * carries them out, and relay links hand their requests to that same server. start() builds the
 * pairing store, identity, pairing service and server in that order, and turns to the relay once
 * the server listens. The store is the source for both the published list of phones and the set of
 * relay links, which refreshPaired and reconcileRelay bring back in line with it. Timers and
 * posted callbacks carry a copy of alive_ and test it before touching the object, since they can
 * run after it is gone.
 */
#include "RemoteHost/RemoteControl.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "ControlNetwork/ControlTLS.hpp"
#include "ControlNetwork/JSONPairingStore.hpp"
#include "ControlNetwork/PairingService.hpp"
#include "Core/Ascii.hpp"
#include "Core/Uuid.hpp"
#include "MediaControl/AccountPairingCode.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/RequestVerifier.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ComputerName.hpp"
#include "Platform/Defaults.hpp"
#include "MediaControl/ControlLog.hpp"
#include "Platform/Log.hpp"
#include "Platform/SystemSleep.hpp"
#include "RoomDevices/LanAddress.hpp"
#include "RemoteHost/AccountPairing.hpp"
#include "RemoteHost/RemoteIdentity.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "Support/SupportSettings.hpp"
#include "RemoteHost/RemoteHostSettings.hpp"

namespace orlen {

// Builds the parts in the order they refer to each other: the pointer, then the navigation that
// holds it, then the commands that hold the navigation. The members are declared in the same
// order, so they are destroyed in reverse and no reference outlives its target. Nothing listens
// until start().
RemoteControl::RemoteControl(Environment environment, NotificationCenter& notifications, OrlenLiveWork& liveWork)
    : env_(std::move(environment)), notifications_(notifications), liveWork_(liveWork), log_(env_.logFolder) {
    // The clock is dereferenced later without a check, by the request verifier, now() and
    // startedAt(), so a missing one has to stop construction here.
    if (!env_.clock) throw std::invalid_argument("RemoteControl: no clock was given");
    auto note = [](const std::string& line) { ControlLog::note(line); };
    pagePointer_ = std::make_unique<PagePointer>(env_.pagePointer ? *env_.pagePointer : PagePointer::system(note));
    RemoteNav::Hooks navHooks;
    navHooks.log = note;
    navHooks.seekSteps = env_.commands.seekSteps;
    navHooks.firstStop = env_.firstStop;
    nav_ = std::make_unique<RemoteNav>(*pagePointer_, navHooks);
    RemoteCommands::Hooks hooks = env_.commands;
    const std::filesystem::path support = env_.support;
    // An id source from the caller wins. The default captures a copy of the folder, not this, so
    // it needs no alive_ check.
    if (!hooks.installationId) hooks.installationId = [support] { return installationId(support); };
    // Replaces whatever the caller put in this hook, because movement lines belong to this
    // object's own activity list.
    hooks.noteMovement = [this, alive = alive_](const ControlRequest::Command& c) {
        if (!*alive) return;
        auto log = [](const std::string& line) { ControlLog::note(line); };
        if (auto* p = c.as<ControlRequest::Command::Pointer>()) activity_.noteMovement("pointer", p->dx, p->dy, log);
        if (auto* p = c.as<ControlRequest::Command::Scroll>()) activity_.noteMovement("scroll", p->dx, p->dy, log);
    };
    commands_ = std::make_unique<RemoteCommands>(*nav_, notifications_, liveWork_, hooks);
}

// Posted even when called on the main loop, so the command runs on a later turn. fresh() wraps it
// as a request inside the posted callback, at the time it runs.
void RemoteControl::performLocal(ControlRequest::Command command) {
    MainQueue::post([this, alive = alive_, command = std::move(command)] {
        if (*alive) commands_->handle(ControlRequest::fresh(command)).start();
    });
}

// Teardown goes from the outside in: callbacks are disarmed, the watchers that could ask for a
// reconnect go, the links stop, and then the server is hidden from relay threads and stopped.
RemoteControl::~RemoteControl() {
    *alive_ = false;
    pathMonitor_.reset();
    wake_.reset();
    for (auto& [id, link] : relayLinks_) link->stop();
    {
        // The relay dispatch holds this lock while it calls the server, so taking it waits for a
        // call in progress. Later calls find null and answer 503.
        std::lock_guard guard(relayServer_->lock);
        relayServer_->server = nullptr;
    }
    if (server_) server_->stop();
    RemoteActivity::disconnect();
    withdrawLinkFile();
}

// The destructor withdraws the link file too; the second call does nothing because the first one
// clears linkFile_.
void RemoteControl::closeFiles() {
    log_.flush();
    withdrawLinkFile();
}

void RemoteControl::withdrawLinkFile() {
    if (!linkFile_) return;
    // The file is removed only while it still holds exactly the text this host wrote. If another
    // copy has replaced the link, the texts differ and its file stays.
    if (auto text = AtomicFile::read(*linkFile_); text && *text == linkWritten_) {
        std::error_code ignored;
        std::filesystem::remove(*linkFile_, ignored);
    }
    linkFile_.reset();
}

// Turns the stored preference into a port to bind, where 0 lets the system choose. No preference,
// 80 and 1024 give 0, 5000 gives 5000, and 70000 is capped to 65535 so that the narrowing cast
// cannot wrap.
std::uint16_t RemoteControl::askedPort(std::optional<std::int64_t> preference) {
    const std::int64_t p = preference.value_or(0);
    if (p < 1025) return 0;
    return std::uint16_t(std::min<std::int64_t>(p, 65535));
}

// Keeps a one-time fallback from replacing the user's choice. With no preference, a bound 50000 is
// stored and asked for again next time. With 5000 preferred but held elsewhere, a bound 50000 is
// not stored, so 5000 is tried again at the next start.
bool RemoteControl::storesPort(std::uint16_t bound, std::optional<std::int64_t> preference, bool testInstance) {
    if (bound == 0 || testInstance) return false;
    const std::int64_t p = preference.value_or(0);
    // Clamped at the top like askedPort: a preference of 70000 binds 65535, compares equal here
    // and is written back as 65535.
    const std::int64_t c = std::clamp<std::int64_t>(p, 0, 65535);
    return p < 1 || bound == c;
}

std::string RemoteControl::macName() {
    std::string name = computerName();
    return name.empty() ? "Computer" : name;
}

// Reads the id from the support folder, or makes one when the file is missing or its trimmed text
// is under 8 characters. The length test runs after trimming, so "abc" padded with blanks to ten
// characters is still replaced.
std::string RemoteControl::installationId(const std::filesystem::path& support) {
    const std::filesystem::path file = support / macIdFile;
    if (auto text = AtomicFile::read(file)) {
        // Blanks around a short id do not make it long enough.
        std::string id = std::string(Ascii::trim(*text, Ascii::whiteSpace));
        if (id.size() >= 8) return id;
    }
    std::string fresh = Ascii::lower(Uuid::random().text());
    std::error_code ec;
    std::filesystem::create_directories(support, ec);
    AtomicFile::write(file, fresh, 0600);
    return fresh;
}

std::string RemoteControl::installationId() const { return installationId(env_.support); }

// Port 0 means the server has not come up, so there is nothing to advertise yet.
std::map<std::string, std::string> RemoteControl::txtRecord() const {
    if (port.get() == 0) return {};
    return {{"control", std::to_string(port.get())}, {"tls", fingerprint.get() ? "1" : "0"}};
}

// Does the part of start() that can throw. Returns nothing on success, or a sentence for the user
// with `server` emptied, so start() leaves server_ null and can be called again. The other two
// arguments carry the identity's note and fingerprint out for the log.
std::optional<std::string> RemoteControl::startSteps(std::unique_ptr<ControlServer>& server, std::string& note,
                                                     std::string& fingerprintText) {
    try {
        std::filesystem::create_directories(env_.support);
        // A phone pairs on the control server's thread (by code or by
        // account): the paired list follows at once, not at the next tick.
        store_ = std::make_shared<JSONPairingStore>(env_.support / JSONPairingStore::fileName, true,
                                                    [this, alive = alive_] {
                                                        // The store's callback can come on the server's
                                                        // thread, while `paired` belongs to the main loop,
                                                        // hence the post.
                                                        MainQueue::post([this, alive] {
                                                            if (*alive) refreshPaired();
                                                        });
                                                    });
        RemoteIdentity::Loaded loaded = RemoteIdentity::load(env_.support);
        note = loaded.note;
        fingerprintText = loaded.fingerprint;
        // Shared by the server and by the pairing service's fingerprint callback, so both present
        // the same certificate.
        auto tls = std::make_shared<ControlTLS>(ControlTLS::identity(loaded.identity));
        pairing_ = std::make_shared<PairingService>(
            store_, macName(), [tls] { return tls->certFingerprint(); }, 60.0, [this] { return now(); });
        // The control server's thread asks for it when a phone confirms an
        // account-mode pairing; none while pairing by account is off.
        pairing_->setAccountCodes([account = env_.accountPairing] {
            std::vector<std::string> codes;
            if (!account) return codes;
            if (auto secret = account->currentAccountSecret()) codes.push_back(AccountPairingCode::code(*secret));
            return codes;
        });
        const std::optional<std::int64_t> preference =
            env_.defaults ? SupportSettings::remotePort.stored(*env_.defaults) : std::nullopt;
        ControlServer::Handler handler = [this, alive = alive_](const ControlRequest& request,
                                                               ControlServer::Reply reply) {
            // A request that arrives after teardown began still gets an answer, an empty state, so
            // the caller is not left waiting.
            if (!*alive) return reply(ControlState{});
            commands_->handle(request).start(reply);
        };
        // Builds a server for one port attempt. Each attempt gets its own verifier but shares the
        // store, pairing service and certificate, so a retry on another port keeps the same
        // identity and phones.
        auto make = [&](std::uint16_t wanted) {
            auto verifier = std::make_shared<RequestVerifier>(store_, ControlLimits::timestampWindow,
                                                              ControlLimits::replayWindow,
                                                              [clock = env_.clock] { return clock->wall(); });
            return std::make_unique<ControlServer>(store_, pairing_, tls,
                                                   ControlServer::Options(wanted, env_.loopbackOnly), verifier, handler);
        };
        server = make(askedPort(preference));
        try {
            server->start();
        } catch (const std::exception&) {
            // A preferred port held elsewhere: any port will do this time.
            server = make(0);
            server->start();
        }
        // Read back from the server, because a request for port 0 says nothing about the port
        // actually bound.
        port = server->port();
        fingerprint = tls->certFingerprint();
        if (env_.defaults && storesPort(port.get(), preference, env_.testInstance))
            SupportSettings::remotePort.write(*env_.defaults, port.get());
        return std::nullopt;
    } catch (const std::exception& e) {
        server.reset();
        return "The remote could not start: " + std::string(e.what());
    }
}

// Returns at once when a server is already running. After a failed start server_ is still null,
// which is what lets a later call try again.
void RemoteControl::start(ChannelState* channels) {
    if (server_) return;
    if (!life_.begin()) return;
    failure = std::nullopt;
    channels_ = channels;
    commands_->useChannels(channels);
    // Connected before the steps run, so that control log lines written during the start have
    // somewhere to go.
    activity_.connect(log_);
    std::unique_ptr<ControlServer> server;
    std::string note, fingerprintText;
    if (auto failed = startSteps(server, note, fingerprintText)) {
        life_.finish(*failed, startedAt());
        failure = *failed;
        return;
    }
    // Must be in place before startRelay(), since reconcileRelay() does nothing without server_.
    server_ = std::move(server);
    refreshPaired();
    startRelay();
    if (env_.accountPairing)
        env_.accountPairing->start(
            [this, alive = alive_]() -> std::uint16_t { return *alive ? port.get() : 0; },
            [this, alive = alive_]() -> std::optional<std::string> {
                if (!*alive) return std::nullopt;
                return fingerprint.get();
            });
    // snprintf cuts the line at 511 characters, so a long note shortens the log line and cannot
    // overrun the buffer.
    char line[512];
    std::snprintf(line, sizeof line, "RemoteControl: control port %d, identity fingerprint %s (%s)", int(port.get()),
                  fingerprintText.c_str(), note.c_str());
    Log::line(line);
    std::optional<std::string> sentence;
    // Relies on the wording of the note that RemoteIdentity::load returns after replacing a
    // damaged identity. Changing "pair again" there would silence this sentence.
    if (note.find("pair again") != std::string::npos) sentence = "The remote's identity was reset: " + note + ".";
    life_.finish(sentence, startedAt());
    failure = life_.phase.kind == ServiceLifecycle::Phase::Kind::failed ? std::optional<std::string>(life_.phase.sentence)
                                                                         : std::nullopt;
}

}  // namespace orlen

namespace orlen {

// The pairing service is given this same function, so issuedAt and the ages worked out here come
// from one clock, even when a test supplies its own.
double RemoteControl::now() const { return (env_.pairingClock ? env_.pairingClock : env_.clock)->wall(); }

// Treats the clock's reading as seconds since the system_clock epoch, fractions included. It uses
// the main clock, not the pairing clock.
ServiceLifecycle::Date RemoteControl::startedAt() const {
    using namespace std::chrono;
    return ServiceLifecycle::Date(duration_cast<system_clock::duration>(duration<double>(env_.clock->wall())));
}

void RemoteControl::refreshPaired() { paired = store_ ? store_->all() : std::vector<Pairing>{}; }

// Does nothing until a start has created the pairing service.
void RemoteControl::beginPairing() {
    if (!pairing_) return;
    code = pairing_->beginPairing();
    codeTimer_ = MainQueue::every(1.0, [this, alive = alive_] {
        if (!*alive) return false;
        bool keep = true;
        if (code.get()) {
            const double age = now() - code.get()->issuedAt;
            // A negative age means the clock was set back, and the code is dropped then too. With
            // a lifetime of 60 s, a code issued at 1000 lives at 1059 and is gone at 1060.
            if (age < 0 || age >= code.get()->lifetime) {
                code = std::nullopt;
                keep = false;
            }
        }
        // Also runs on the tick that drops the code, so a phone that paired in the last second is
        // still listed before the timer ends.
        refreshPaired();
        return keep;
    });
}

void RemoteControl::endPairing() {
    if (pairing_) pairing_->endPairing();
    code = std::nullopt;
    codeTimer_.cancel();
}

std::optional<PairingLink> RemoteControl::pairLink() const {
    if (port.get() == 0 || !code.get()) return std::nullopt;
    // Checked again although the timer drops old codes: that tick comes once a second, so an
    // expired code can still be published for a moment.
    const double age = now() - code.get()->issuedAt;
    if (age < 0 || age >= code.get()->lifetime) return std::nullopt;
    if (!fingerprint.get()) return std::nullopt;
    std::optional<std::string> address =
        env_.loopbackOnly ? std::optional<std::string>("127.0.0.1")
                          : (env_.lanAddress ? env_.lanAddress() : LanAddress::current());
    if (!address) return std::nullopt;
    auto link = PairingLink::make(macName(), "https://" + *address + ":" + std::to_string(port.get()),
                                  code.get()->digits);
    if (!link) return std::nullopt;
    return link->withFingerprint(*fingerprint.get());
}

// The store is changed first, because the steps after it follow the store: the list is published
// again, the phone's relay link closes, and account pairing rotates. A failed removal does not
// stop those steps.
void RemoteControl::forget(const std::string& deviceId) {
    if (store_) {
        try {
            store_->remove(deviceId);
        } catch (const std::exception& e) {
            ControlLog::note("forget: could not remove " + deviceId.substr(0, 8) + ": " + e.what());
        }
    }
    refreshPaired();
    reconcileRelay();
    if (env_.accountPairing) env_.accountPairing->rotate(port.get(), fingerprint.get());
}

// Sets up the relay in stages and returns early, with a log line, when it is not allowed here, has
// no address or cannot read its authority file. The control server keeps running in each case.
void RemoteControl::startRelay() {
    if (!relayAllowedHere()) {
        ControlLog::note("relay: not started (a test copy of the app; the real one owns the rooms)");
        return;
    }
    // Comes before the address check, so a test copy allowed to use the relay writes its link file
    // even when no relay is configured.
    if (env_.testInstance && !env_.pairingLinkFile.empty()) {
        const std::filesystem::path path = env_.pairingLinkFile;
        mintLinkFile(path);
        linkTimer_ = MainQueue::every(50.0, [this, alive = alive_, path] {
            if (!*alive) return false;
            if (paired.get().size() <= 7) mintLinkFile(path);
            return true;
        });
    }
    relayBase_ = env_.defaults ? RemoteHostSettings::relayBase.read(*env_.defaults) : "";
    if (relayBase_.empty()) {
        ControlLog::note("relay: not started (no relay address is configured)");
        return;
    }
    std::optional<std::filesystem::path> caFile;
    if (env_.defaults)
        if (auto ca = RemoteHostSettings::relayCAFile.stored(*env_.defaults); ca && !ca->empty()) caFile = *ca;
    try {
        // The links are created with a reference to this object, so it has to exist before the
        // first reconcile. It is declared before relayLinks_ and so destroyed after it.
        relayIO_ = std::make_unique<RelayIO>(caFile);
    } catch (const std::exception& e) {
        ControlLog::note(std::string("relay: not started (the relay certificate authority could not be read: ") +
                         e.what() + ")");
        return;
    }
    {
        // Set before any link starts; until then the dispatch would answer 503.
        std::lock_guard guard(relayServer_->lock);
        relayServer_->server = server_.get();
    }
    relayRunning = true;
    reconcileRelay();
    // The repeat picks up phones paired since the last pass and refreshes relayConnected, as
    // nothing here listens for a link's change of state.
    relayTimer_ = MainQueue::every(20.0, [this, alive = alive_] {
        if (!*alive) return false;
        reconcileRelay();
        return true;
    });
    // Waking from sleep: the links' sockets are likely dead and their back-off
    // may be a minute long; every link reconnects at once.
    wake_ = std::make_unique<SystemSleep>(env_.systemBus, [this, alive = alive_](bool goingToSleep) {
        if (!goingToSleep && *alive) reconnectRelay();
    });
    auto watch = env_.watchPath ? env_.watchPath : [](NetworkPathMonitor::Handler handler) -> std::shared_ptr<void> {
        return std::make_shared<NetworkPathMonitor>(pathThreadLabel, std::move(handler));
    };
    pathMonitor_ = watch([this, alive = alive_](const NetworkPath& path) {
        // The handler runs on the watcher's thread, so alive_ and the links are touched only after
        // the hop to the main loop.
        MainQueue::post([this, alive, path] {
            if (*alive) notePath(path);
        });
    });
}

// An empty `before` means no path was seen yet, and the links are just starting, so the first
// report is ignored. Going from Wi-Fi to no network gives false; going from no network back to
// Wi-Fi gives true.
bool RemoteControl::pathReconnects(const std::string& before, const NetworkPath& path) {
    return !before.empty() && before != path.signature() && path.status == NetworkPath::Status::satisfied;
}

void RemoteControl::notePath(const NetworkPath& path) {
    const std::string signature = path.signature();
    if (signature == lastPathSignature_) return;
    const bool reconnect = pathReconnects(lastPathSignature_, path);
    // Recorded even without a reconnect. Otherwise losing a network and regaining the same one
    // would look like no change, and the links would not be renewed.
    lastPathSignature_ = signature;
    if (reconnect) reconnectRelay();
}

// Brings relayLinks_ in line with the store in three steps: close links of phones no longer
// listed, open links for new ones, then publish which are connected. Running it again without a
// change leaves existing links alone.
void RemoteControl::reconcileRelay() {
    if (!store_ || !server_ || !relayIO_ || !relayAllowedHere()) return;
    std::set<std::string> wanted;
    for (const auto& pairing : store_->all()) wanted.insert(pairing.deviceId);
    for (auto it = relayLinks_.begin(); it != relayLinks_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        // Stopped explicitly because the link is shared: erasing the map entry drops just one
        // reference and need not end it.
        it->second->stop();
        ControlLog::note("relay: link for " + it->first.substr(0, 8) + " closed (device forgotten)");
        it = relayLinks_.erase(it);
    }
    for (const auto& id : wanted) {
        if (relayLinks_.count(id)) continue;
        auto key = store_->key(id);
        // A phone without key material is skipped, and looked up again on the next pass.
        if (!key) continue;
        // Holds the shared RelayServer weakly and not this, since it runs on the relay's thread
        // and may be called after this object is gone.
        auto dispatch = [server = std::weak_ptr<RelayServer>(relayServer_)](
                            const std::string& method, const std::string& path, const RelayLink::Headers& headers,
                            const std::string& body, std::function<void(RelayLink::Answer)> done) {
            auto holder = server.lock();
            if (holder) {
                // Held across the call, not just the null test, so the destructor cannot clear the
                // pointer and destroy the server in between.
                std::lock_guard guard(holder->lock);
                if (holder->server) {
                    holder->server->relayDispatch(method, path, headers, body, [done](ControlServer::Answer a) {
                        done({a.status, std::move(a.body)});
                    });
                    return;
                }
            }
            done({503, "{\"error\":\"not_ready\"}"});
        };
        auto link = RelayLink::make(*relayIO_, relayBase_, id, *key, std::move(dispatch),
                                    RelayLink::Timing{env_.relayTimeScale, {}});
        relayLinks_[id] = link;
        link->start();
    }
    std::set<std::string> connected;
    for (const auto& [id, link] : relayLinks_)
        if (link->isConnected()) connected.insert(id);
    // Published on a change only, so observers are not woken every 20 seconds. A link just started
    // usually shows up on a later pass.
    if (connected != relayConnected.get()) relayConnected = connected;
}

void RemoteControl::reconnectRelay() {
    for (auto& [id, link] : relayLinks_) link->reconnectNow();
}

// Opens a new pairing round each time, so the code on show is replaced along with the link.
// Without a complete link, for example with no local address, the file is left as it is.
void RemoteControl::mintLinkFile(const std::filesystem::path& file) {
    beginPairing();
    auto link = pairLink();
    if (!link) return;
    // Made 0600 before the link is in it.
    const std::string text = link->url();
    if (!AtomicFile::write(file, text, 0600)) {
        linkFile_ = file;
        linkWritten_ = text;
    }
}

}  // namespace orlen
