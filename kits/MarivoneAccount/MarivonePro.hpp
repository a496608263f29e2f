#pragma once
// The account kit: its configuration (the product id, the return scheme of
// sign-ins, the account service's base address), the signed-in session kept
// on the keyring (account token, e-mail address, sync token), what the
// account token's claims say, sign-out, the copy of the signed-in address in
// the preferences and the account-change notice; and, as parts of its own,
// signing in (MarivoneSignIns, MarivoneDeviceCodeSignIn, MarivonePasskey),
// the keyring shared with the maker's other programs (MarivoneKeyring), token
// renewal (MarivoneRenewal) and the your-data pages (MarivoneYourData), with
// the worker queues their requests run on.
//
// One object per process, made by the process entry over the run's gate,
// keyring items, preferences, HTTP client, clock and notification center, and
// handed to whatever reads the account. Every keyring read or write passes the
// gate first; while it is shut the kit answers as a signed-out account would
// and touches no item. Nothing is cached: every read asks the keyring.
//
// Any thread, unless a member says otherwise.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "MarivoneAccount/MarivoneAccountGate.hpp"
#include "MarivoneAccount/MarivoneAuthLedger.hpp"
#include "MarivoneAccount/MarivoneDeviceCodeSignIn.hpp"
#include "MarivoneAccount/MarivoneKeyring.hpp"
#include "MarivoneAccount/MarivonePasskey.hpp"
#include "MarivoneAccount/MarivoneRenewal.hpp"
#include "MarivoneAccount/MarivoneSignInMethod.hpp"
#include "MarivoneAccount/MarivoneSignIns.hpp"
#include "MarivoneAccount/MarivoneYourData.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/KeychainItems.hpp"

namespace orlen {
class Clock;
class Defaults;
class NotificationCenter;
class SchemeHandlers;
class SerialQueue;
class Timeline;
}  // namespace orlen

namespace marivone {

class MarivonePro final {
public:
    // Posted on the notification center, always on the main loop and after
    // the keyring changed, when the signed-in account changes.
    static constexpr const char* accountDidChange = "MarivoneAccountDidChange";
    static constexpr const char* accountLinkTitle = "Open your Marivone account";
    static constexpr const char* notSignedInLine = "Not signed in on this computer.";
    // The keyring service of the session's items ("token", "email", "sync").
    static constexpr const char* service = "com.marivone.orlen.account";
    // What the service is told this computer runs.
    static constexpr const char* platform = "linux";

    // Its preferences are MarivoneAccountSettings (the published e-mail is
    // orlen::PlatformSettings::accountEmail).

    // A token whose expiry lies this close ahead counts as absent.
    static constexpr double expiryMargin = 60;
    // Why a request was not sent: the service address may not carry tokens.
    static constexpr const char* unusableHubLine = "The account service address is not usable";

    struct Parts {
        MarivoneAccountGate& gate;
        orlen::KeychainItems& keychain;
        orlen::Defaults& defaults;
        orlen::HttpClient& http;
        std::shared_ptr<orlen::Clock> clock;
        orlen::NotificationCenter& notifications;
        // Which program opens the return links of the sign-in scheme.
        orlen::SchemeHandlers& schemes;
        // The service's base address when the "marivone.account.hub" setting
        // holds none: the build's own, or a development service's.
        std::string builtInHub;
        // The keyring's access group as the build sets it
        // ("MarivoneKeyringAccessGroup"; empty: none).
        std::string keyringAccessGroupSetting = {};
        // The id of the updater's publisher key (empty in a build without one).
        std::string publisherKeyId = {};
        // The four characters that begin every keyring token of the service.
        std::string keyringTokenPrefix = {};
        // Work after a delay (the hourly hand-off, the device-code polls) and
        // its clock; required.
        std::shared_ptr<orlen::Timeline> timeline;
        // The platform's own passkey prompt; none on this desktop, where a
        // passkey sign-in goes through the browser.
        PasskeyCeremony* passkeyCeremony = nullptr;
        // The application's name on the loopback sign-in's pages (its
        // desktop entry's "Name"); empty: "the app".
        std::string appName = {};
    };

    explicit MarivonePro(Parts parts);
    ~MarivonePro();
    MarivonePro(const MarivonePro&) = delete;
    MarivonePro& operator=(const MarivonePro&) = delete;

    // Configuration. configure() stores both values, then queues the launch
    // keyring check on the main loop.
    void configure(std::string product, std::string urlScheme);
    // Unset before configure(): logs and answers a fallback that is not kept.
    std::string product() const;
    std::string urlScheme() const;
    bool isConfigured() const;
    void setProduct(std::string product);
    void setURLScheme(std::string urlScheme);
    // Both values as set (none when unset), and setting them back.
    struct Configuration {
        std::optional<std::string> product;
        std::optional<std::string> urlScheme;
    };
    Configuration configuration() const;
    void restoreConfiguration(Configuration configuration);

    // The service's base address: the setting, else the built-in one.
    std::string hub() const;
    void setHub(const std::string& hub);
    // The base address when requests may be sent to it (MarivoneHub::accepts);
    // empty, with one log line per kit, when they may not.
    std::string usableHub() const;
    // The usable base plus `path`; none when the base is not usable.
    std::optional<std::string> endpoint(std::string_view path) const;
    std::optional<std::string> accountURL() const { return endpoint("/account"); }

    // The session.
    std::string email();
    std::optional<std::string> token();
    bool signedIn();
    std::optional<std::string> syncToken();
    std::optional<double> tokenIssuedAt();
    std::optional<std::string> cid();
    std::string signedInLine();

    // Removes the session's items, ends the current sign-in generation, sets
    // the hand-off declined flag, withdraws the published address and posts
    // one accountDidChange on the main loop. A shut gate: nothing at all.
    void signOut();
    // Mirrors the stored e-mail into "marivone.account.email" (removes it when
    // none is stored). Silent on a shut gate.
    void publishSignedInAddress();

    // The store step every sign-in ends in, under the renewal lock: a reply
    // of a sign-in that is no longer current (`attempt` given and not the
    // ledger's current number) stores nothing. Otherwise the three items go
    // first, then "sync", "email" and, last, "token" are written from the
    // reply ("sync_token", "email", "account_token"; a missing one stays
    // removed), so a store that fails half way reads signed out; the ledger
    // advances, the address is published and accountDidChange posted.
    enum class Stored { stored, stale, failed };
    Stored storeSignIn(const nlohmann::json& reply, std::optional<std::uint64_t> attempt);

    MarivoneSignIns& signIns() { return signIns_; }
    MarivoneKeyring& keyring() { return keyring_; }
    MarivoneDeviceCodeSignIn& deviceCode() { return deviceCode_; }
    MarivonePasskey& passkey() { return passkey_; }
    orlen::Timeline& timeline() { return *timeline_; }
    // This computer's name as the service lists it: its name, else "computer".
    static std::string deviceLabel();
    MarivoneRenewal& renewal() { return renewal_; }
    MarivoneYourData& yourData() { return yourData_; }

    // What the account token's claims say (its signature is never checked).
    static std::optional<nlohmann::json> claims(std::string_view token);
    static std::optional<double> expiry(std::string_view token);
    static std::optional<double> issuedAt(std::string_view token);
    static std::optional<std::string> cid(std::string_view token);
    static std::optional<std::string> loginEmail(std::string_view token);

    std::optional<MarivoneSignInMethod> lastSignInMethod() const;
    void setLastSignInMethod(std::optional<MarivoneSignInMethod> method);

    // Keyring primitives. kcRead is one raw read, counted but not gated;
    // kcLoad and kcSave are the gated read and write of one session item
    // (an empty value removes it; kcSave answers whether the item now holds
    // the value); kcShared is the gated entry of the shared keyring's items.
    std::optional<std::string> kcRead(const std::string& service, const std::string& account);
    std::optional<std::string> kcLoad(const std::string& account);
    bool kcSave(const std::string& account, const std::string& value);
    enum class SharedCall { copyMatching, add, remove, update };
    orlen::KeychainItems::Found kcShared(const orlen::KeychainQuery& query, SharedCall call,
                                         const std::string& data = {});

    // The sign-in guard: a function run under the renewal lock with the
    // sign-in generation.
    template <class F>
    auto underRenewLock(F&& f) {
        std::lock_guard g(renewLock_);
        return f(authLedger_);
    }

    // Runs once, on the main loop, with the gate open and the kit configured;
    // later calls return at once.
    void keyringLaunchCheck();
    // The launch check as a job for the main loop; it does nothing once the
    // kit is gone.
    std::function<void()> launchCheck();
    // How many launch checks ran (0 or 1).
    int launchChecksRun() const;

    MarivoneAccountGate& gate() { return parts_.gate; }

    // Runs `f` later on the main loop unless the kit is gone by then. Any thread.
    void onMain(std::function<void()> f);

    // One POST to the service, not retried: a JSON `body` ("Content-Type"
    // "application/json") unless it is empty, and "Bearer <bearer>" when
    // given. Blocks: the kit's queues only.
    orlen::HttpClient::Response postToService(const std::string& url, const std::string& body, double limit,
                                              const std::optional<std::string>& bearer = std::nullopt);

private:
    friend class MarivoneDeviceCodeSignIn;
    friend class MarivoneKeyring;
    friend class MarivonePasskey;
    friend class MarivoneRenewal;
    friend class MarivoneSignIns;
    friend class MarivoneYourData;

    // A job for the main loop that runs `f` unless the kit is gone by then.
    std::function<void()> whileAlive(std::function<void()> f);
    // Posts accountDidChange on the main loop.
    void postAccountDidChange();
    orlen::SerialQueue& signInQueue() { return *signInQueue_; }
    orlen::SerialQueue& renewQueue() { return *renewQueue_; }
    // The token when it passes the expiry test, none otherwise.
    std::optional<std::string> liveToken();

    Parts parts_;
    std::shared_ptr<orlen::Timeline> timeline_;
    mutable std::mutex configLock_;
    std::optional<std::string> product_;
    std::optional<std::string> urlScheme_;
    mutable bool hubRefusalLogged_ = false;  // under configLock_
    bool launchCheckDone_ = false;           // main loop only
    std::atomic<int> launchChecksRun_{0};
    std::mutex renewLock_;
    MarivoneAuthLedger authLedger_;
    // Jobs queued on the main loop hold it weakly: main thread only.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    MarivoneSignIns signIns_{*this};
    MarivoneRenewal renewal_{*this};
    MarivoneYourData yourData_{*this};
    MarivoneKeyring keyring_{*this};
    MarivoneDeviceCodeSignIn deviceCode_{*this};
    MarivonePasskey passkey_{*this};
    // Last: gone first, so the requests still on them finish while the rest
    // of the kit exists.
    std::unique_ptr<orlen::SerialQueue> signInQueue_;
    std::unique_ptr<orlen::SerialQueue> renewQueue_;
};

}  // namespace marivone
