/*
 * Keeps a household document told of where this computer can be reached, and replaces the root
 * secret when access has to be withdrawn. A publication alternates between two threads: `publish`
 * starts on the main loop, the worker fetches the sharing generation, `afterGeneration` decides on
 * the main loop, and the worker writes the entry. Replacement comes before the account secret is
 * derived, so an entry carries the secret then in force. Closures that return to the main loop
 * hold a weak pointer to `alive_` and stop once it has expired.
 */
#include "RemoteHost/AccountPairing.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "I18n/CaseMapping.hpp"
#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlProtocolLabels.hpp"
#include "OrlenAccount/AccountSecretFile.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "RemoteHost/RemoteHostSettings.hpp"

namespace orlen {

// `macs_` is built from `options_`, not from the parameter, which has been moved from by then;
// this needs `options_` declared before `macs_`.
AccountPairing::AccountPairing(Options options)
    : options_(std::move(options)), macs_(options_.account, options_.http) {}

AccountPairing::~AccountPairing() { *alive_ = false; }

void AccountPairing::note(const std::string& line) const {
    if (options_.note) options_.note(line);
}

double AccountPairing::now() const { return options_.clock->wall(); }

void AccountPairing::start(PortSource port, FingerprintSource fingerprint) {
    if (options_.testInstance) return;
    // A missing port source counts as port 0. That stops the entry from being written, but a
    // signed-in tick still checks the sharing generation.
    auto tick = [this, life = std::weak_ptr<bool>(alive_), port, fingerprint] {
        if (life.expired()) return false;
        publish(port ? port() : 0, fingerprint ? fingerprint() : std::nullopt);
        return true;
    };
    // Posted rather than called, so `start` returns before the first publication begins.
    MainQueue::post([tick] { tick(); });
    timer_ = MainQueue::every(period, tick);
}

// The root secret.

bool AccountPairing::replaceLocked() {
    // Call with `secretLock_` held. A failure to create the folder is not acted on here; the
    // result of the replacement decides.
    const Bytes fresh = ControlBytes::random(AccountSecretFile::secretSize);
    std::error_code ignored;
    std::filesystem::create_directories(options_.support, ignored);
    const bool placed = AccountSecretFile::replace(secretPath(), fresh, now());
    // One failed replacement turns pairing by account off, and the next successful one turns it on
    // again.
    retired_ = !placed;
    return placed;
}

bool AccountPairing::replaceSecret() {
    std::lock_guard guard(secretLock_);
    return replaceLocked();
}

std::optional<Bytes> AccountPairing::secret() {
    std::lock_guard guard(secretLock_);
    // The lock spans check, replacement and second read, so two threads that both find no usable
    // secret cannot each make one. `replaceLocked` is called because `replaceSecret` would take
    // the same non-recursive mutex again.
    if (auto held = AccountSecretFile::trusted(secretPath(), now())) return held;
    replaceLocked();
    return AccountSecretFile::trusted(secretPath(), now());
}

Bytes AccountPairing::accountSecret(ByteView root, const std::string& email) {
    std::string message(ControlProtocolLabels::accountSecretLabel);
    message += unicode::lower(email);
    auto code = ControlBytes::hmacSha256(root, asBytes(message));
    return Bytes(code.begin(), code.end());
}

std::optional<Bytes> AccountPairing::currentAccountSecret() {
    // Tested before `secret()` is called, so a retired secret is not read or replaced from here.
    if (retired_) return std::nullopt;
    if (!options_.account.token()) return std::nullopt;
    const std::string email = options_.account.email();
    if (email.empty()) return std::nullopt;
    auto root = secret();
    if (!root) return std::nullopt;
    return accountSecret(*root, email);
}

// Addresses.

bool AccountPairing::isPrivateIPv4(const std::string& text) {
    if (text.starts_with("192.168.") || text.starts_with("10.")) return true;
    if (!text.starts_with("172.")) return false;
    const std::string_view rest = std::string_view(text).substr(4);
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    int second = -1;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + dot, second);
    if (error != std::errc{} || end != rest.data() + dot) return false;
    return second >= 16 && second <= 31;
}

std::vector<std::string> AccountPairing::lanIPv4(const std::vector<NetworkInterfaces::Address>& addresses) {
    // Pointers into the caller's list, used only during this call.
    std::vector<const NetworkInterfaces::Address*> kept;
    for (const auto& a : addresses)
        if (a.up && !a.loopback && a.v4 && !a.text.empty() && isPrivateIPv4(a.text)) kept.push_back(&a);
    const bool hardware = std::ranges::any_of(kept, [](const auto* a) { return a->physical; });
    if (hardware) std::erase_if(kept, [](const auto* a) { return !a->physical; });
    std::ranges::stable_sort(kept, [](const auto* a, const auto* b) { return a->interface < b->interface; });
    std::vector<std::string> out;
    for (const auto* a : kept) out.push_back(a->text);
    return out;
}

std::vector<std::string> AccountPairing::lanIPv4() const {
    auto addresses = options_.interfaces ? options_.interfaces() : NetworkInterfaces::addresses();
    // A failed enumeration becomes an empty list, which `afterGeneration` treats as nothing to
    // publish.
    if (!addresses) return {};
    return lanIPv4(*addresses);
}

// Publication.

void AccountPairing::publish(std::uint16_t port, std::optional<std::string> fingerprint, std::function<void()> done) {
    // Holds `done` by reference, so it serves only the returns made before `done` is moved into
    // the worker's closure.
    auto finish = [&done] {
        if (done) done();
    };
    if (!options_.account.token()) {
        std::error_code ec;
        // `symlink_status` does not follow links, so even a dangling link at this path counts as a
        // held secret.
        const bool held = std::filesystem::exists(std::filesystem::symlink_status(secretPath(), ec));
        // The flag is touched only when something is held. The first signed-out publication that
        // finds the file replaces it, and the following ones leave it alone.
        if (held && !signedOutRotated_.exchange(true)) {
            note(replaceSecret() ? "account pairing: signed out, root secret replaced"
                                 : "account pairing: signed out, root secret replacement FAILED; account pairing off");
        }
        return finish();
    }
    // Being signed in arms the replacement for the next sign-out.
    signedOutRotated_ = false;
    worker_.post([this, life = std::weak_ptr<bool>(alive_), port, fingerprint = std::move(fingerprint),
                  done = std::move(done)]() mutable {
        // Uses `macs_` without testing `life`: `worker_` is the last member and so is destroyed
        // first, while `macs_` still exists.
        std::optional<std::int64_t> generation = macs_.sharingGeneration();
        MainQueue::post([this, life, generation, port, fingerprint = std::move(fingerprint),
                         done = std::move(done)]() mutable {
            if (life.expired()) return;
            afterGeneration(generation, port, std::move(fingerprint), std::move(done));
        });
    });
}

void AccountPairing::afterGeneration(std::optional<std::int64_t> generation, std::uint16_t port,
                                     std::optional<std::string> fingerprint, std::function<void()> done) {
    auto finish = [&done] {
        if (done) done();
    };
    // Without a generation the acknowledged number stays as it is and the publication goes on.
    if (generation) {
        const std::optional<std::int64_t> acknowledged =
            RemoteHostSettings::revocationsAcknowledged.stored(options_.defaults);
        // With nothing acknowledged yet, a generation of 0 is recorded as the starting point and
        // the secret is kept.
        if (!acknowledged && *generation <= 0) {
            RemoteHostSettings::revocationsAcknowledged.write(options_.defaults, *generation);
        } else if (AccountMacsSync::shouldRotate(acknowledged, *generation)) {
            if (replaceSecret()) {
                // Acknowledged only after the replacement succeeded. After a failure the old
                // number stays, so the next publication compares again and can retry.
                RemoteHostSettings::revocationsAcknowledged.write(options_.defaults, *generation);
                note("account pairing: someone lost Orlen Remote in the household, secret replaced");
            } else {
                note("account pairing: household revocation seen, secret replacement FAILED; account pairing off "
                     "until it succeeds");
            }
        }
    }
    // Stands after the revocation step, so a household revocation is answered even while there is
    // no port to publish.
    if (retired_ || port == 0) return finish();
    std::vector<std::string> hosts = lanIPv4();
    if (hosts.empty()) return finish();
    if (!fingerprint || fingerprint->empty()) {
        note("account pairing: not published (no certificate fingerprint)");
        return finish();
    }
    auto accountSecret = currentAccountSecret();
    if (!accountSecret) {
        note("account pairing: off (no safe pairing secret for this account)");
        return finish();
    }
    AccountMac mac;
    mac.installationId = options_.installationId ? options_.installationId() : std::string();
    mac.name = options_.computerName ? options_.computerName() : std::string();
    mac.hosts = std::move(hosts);
    mac.port = port;
    mac.tls = true;
    mac.fingerprint = std::move(fingerprint);
    mac.secret = ControlBytes::base64URLEncoded(*accountSecret);
    // Wall-clock seconds become whole milliseconds: 12.5 is stored as 12500.
    mac.updatedAt = static_cast<std::int64_t>(now() * 1000);
    worker_.post([this, life = std::weak_ptr<bool>(alive_), mac = std::move(mac), done = std::move(done)]() mutable {
        auto written = macs_.upsert(mac);
        MainQueue::post([this, life, written, count = mac.hosts.size(), port = mac.port, done = std::move(done)] {
            // If the object is gone, `done` is not called either; otherwise it runs after a failed
            // write as well as a successful one.
            if (life.expired()) return;
            if (written)
                note("account pairing: published this computer (" + std::to_string(count) + " address(es), port " +
                     std::to_string(port) + ")");
            else
                note("account pairing: not published (" + written.error().name() + ")");
            if (done) done();
        });
    });
}

void AccountPairing::rotate(std::uint16_t port, std::optional<std::string> fingerprint, std::function<void()> done) {
    // The secret is replaced before this returns, and only the publication is posted. If the
    // replacement failed, `retired_` keeps a signed-in publication from writing an entry.
    note(replaceSecret() ? "account pairing: secret replaced after Forget"
                         : "account pairing: secret replacement FAILED after Forget; account pairing off");
    MainQueue::post([this, life = std::weak_ptr<bool>(alive_), port, fingerprint = std::move(fingerprint),
                     done = std::move(done)]() mutable {
        if (life.expired()) return;
        publish(port, std::move(fingerprint), std::move(done));
    });
}

}  // namespace orlen
