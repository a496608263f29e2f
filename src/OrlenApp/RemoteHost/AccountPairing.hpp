#pragma once
// This computer's side of pairing by account. It keeps a random root pairing
// secret of 32 bytes in "account-pairing-secret" of the support folder,
// derives the account secret from it and the signed-in e-mail, and publishes
// this computer's control endpoint (private IPv4 addresses, port, certificate
// fingerprint) with that account secret into the household document "orlen-
// player-macs" at start and every 900 s. The root secret is replaced after
// Forget, when the household's sharing generation passes the acknowledged one,
// once per sign-out, and whenever a read finds it missing, untrusted or 30
// days old; each replacement changes the account secret, so a proof made with
// the old one no longer pairs.
//
// Publications run on the main loop, their exchanges on the object's worker.
// The secret is also read on the control server's thread (the account code);
// one lock covers every read and replacement of the file, so two replacements
// never share the temporary name. Log lines begin "account pairing: " and go
// to `note`; neither secret is ever written there.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Bytes.hpp"
#include "OrlenAccount/AccountMacsSync.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NetworkInterfaces.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

class AccountSession;
class Clock;
class Defaults;
class HttpClient;

class AccountPairing {
public:
    static constexpr const char* secretFile = "account-pairing-secret";
    // The generation last answered is RemoteHostSettings::revocationsAcknowledged.
    static constexpr double period = 900;

    using PortSource = std::function<std::uint16_t()>;
    using FingerprintSource = std::function<std::optional<std::string>()>;

    struct Options {
        AccountSession& account;
        HttpClient& http;
        std::filesystem::path support;
        Defaults& defaults;
        std::shared_ptr<Clock> clock;
        // A test copy of the app: `start` publishes nothing and keeps no timer.
        bool testInstance = false;
        // This installation's id and this computer's name, as published.
        std::function<std::string()> installationId;
        std::function<std::string()> computerName;
        // Where the lines go (the control log).
        std::function<void(const std::string&)> note;
        // This computer's addresses; the system's enumeration when empty.
        std::function<std::optional<std::vector<NetworkInterfaces::Address>>()> interfaces;
    };

    explicit AccountPairing(Options options);
    ~AccountPairing();
    AccountPairing(const AccountPairing&) = delete;
    AccountPairing& operator=(const AccountPairing&) = delete;

    // Main loop. Publishes at once and every 900 s, asking `port` and
    // `fingerprint` afresh each time; replaces the previous timer. Nothing in
    // a test instance.
    void start(PortSource port, FingerprintSource fingerprint);
    bool scheduled() const { return timer_.active(); }
    // Main loop: one publication; `done` runs on the main loop once it ended
    // (published or not).
    void publish(std::uint16_t port, std::optional<std::string> fingerprint, std::function<void()> done = {});
    // Main loop, after a phone was forgotten: a new root secret, then a
    // publication with these values.
    void rotate(std::uint16_t port, std::optional<std::string> fingerprint, std::function<void()> done = {});

    // Any thread. Writes a new root secret; whether it is in place.
    bool replaceSecret();
    // Any thread. The trusted root secret, made anew when there is none.
    std::optional<Bytes> secret();
    // HMAC-SHA256(root, label || lower-case e-mail).
    static Bytes accountSecret(ByteView root, const std::string& email);
    // Any thread. The signed-in account's secret; none while pairing by
    // account is off, signed out, without an e-mail or without a root secret.
    std::optional<Bytes> currentAccountSecret();
    // A replacement failed and none has succeeded since: pairing by account
    // is off.
    bool retiredButNotReplaced() const { return retired_.load(); }

    // This computer's private IPv4 addresses in publication order.
    std::vector<std::string> lanIPv4() const;
    // The rule on a list of addresses: up and not loopback, IPv4, in
    // 10/8, 172.16/12 or 192.168/16; interfaces with a device first, by
    // name (an interface's addresses in the system's order); the others
    // (bridges, tunnels, containers' links) only when no interface with a
    // device has such an address.
    static std::vector<std::string> lanIPv4(const std::vector<NetworkInterfaces::Address>& addresses);
    static bool isPrivateIPv4(const std::string& text);

    std::filesystem::path secretPath() const { return options_.support / secretFile; }

private:
    bool replaceLocked();
    void afterGeneration(std::optional<std::int64_t> generation, std::uint16_t port,
                         std::optional<std::string> fingerprint, std::function<void()> done);
    void note(const std::string& line) const;
    double now() const;

    Options options_;
    AccountMacsSync macs_;
    std::mutex secretLock_;
    std::atomic<bool> signedOutRotated_{false};
    std::atomic<bool> retired_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ScopedTimer timer_;
    // Last: its thread ends before the rest goes.
    SerialQueue worker_{"account pairing"};
};

}  // namespace orlen
