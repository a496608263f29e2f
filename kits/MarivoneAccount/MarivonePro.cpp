/*
 * Keeps the account's session and configuration and offers the shared steps that the sign-in roads
 * use. A session is three keyring items, token, email and sync, of which the token decides whether
 * anyone is signed in. Storing a sign-in and signing out replace these items under the renew lock
 * and end the ledger's attempts, so work begun earlier cannot write afterwards. Both then publish
 * the address and post a change notice. The launch check needs configure first, and work sent to
 * the main queue is skipped once the kit is gone.
 */
#include "MarivoneAccount/MarivonePro.hpp"

#include <stdexcept>

#include "MarivoneAccount/MarivoneAccountSettings.hpp"
#include "MarivoneAccount/MarivoneHub.hpp"
#include "MarivoneAccount/MarivoneReplyText.hpp"
#include "Platform/Clock.hpp"
#include "Platform/ComputerName.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PlatformSettings.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"

namespace marivone {

namespace {

orlen::KeychainQuery sessionItem(const std::string& service, const std::string& account) {
    orlen::KeychainQuery query;
    query.service = service;
    query.account = account;
    return query;
}

}  // namespace

// The timeline is read from parts_, not from the argument, which has been moved from by then;
// parts_ must therefore stay declared before it.
MarivonePro::MarivonePro(Parts parts)
    : parts_(std::move(parts)),
      timeline_(parts_.timeline),
      signInQueue_(std::make_unique<orlen::SerialQueue>("marivone-sign-in")),
      renewQueue_(std::make_unique<orlen::SerialQueue>("marivone-renew")) {
    if (!timeline_) throw std::invalid_argument("MarivonePro: no timeline was given");
}

MarivonePro::~MarivonePro() {
    // The loopback listeners first (a code they still hand on goes to the
    // sign-in queue), then the queues: a request still under way finishes
    // with the kit whole.
    signIns_.stopLoopback();
    signInQueue_.reset();
    renewQueue_.reset();
}

// May be called from any thread. Work still queued when the kit is destroyed does nothing.
void MarivonePro::onMain(std::function<void()> f) { orlen::MainQueue::post(whileAlive(std::move(f))); }

// Sends to whatever address it is given. The rule on which hubs may receive requests sits in
// endpoint, so addresses should be built there.
orlen::HttpClient::Response MarivonePro::postToService(const std::string& url, const std::string& body, double limit,
                                                       const std::optional<std::string>& bearer) {
    orlen::HttpClient::Request request;
    request.url = url;
    if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
    if (bearer) request.headers.emplace_back("Authorization", "Bearer " + *bearer);
    request.totalLimit = limit;
    return parts_.http.post(request, body);
}

void MarivonePro::postAccountDidChange() { onMain([this] { parts_.notifications.post(accountDidChange); }); }

// Configuration.

void MarivonePro::configure(std::string product, std::string urlScheme) {
    {
        std::lock_guard g(configLock_);
        product_ = std::move(product);
        urlScheme_ = std::move(urlScheme);
    }
    // Posted after both names are set and the lock is released, since the check takes the same
    // lock in isConfigured.
    orlen::MainQueue::post(launchCheck());
}

std::function<void()> MarivonePro::whileAlive(std::function<void()> f) {
    // The weak mark shows only that the kit still stood when the call began and does not keep it
    // alive during f. That fits work running on the thread that destroys the kit.
    return [alive = std::weak_ptr<int>(alive_), f = std::move(f)] {
        if (alive.lock()) f();
    };
}

std::function<void()> MarivonePro::launchCheck() {
    return whileAlive([this] { keyringLaunchCheck(); });
}

std::string MarivonePro::product() const {
    {
        std::lock_guard g(configLock_);
        if (product_) return *product_;
    }
    orlen::Log::line(
        "MarivoneAccount: product read before configure(). Call MarivonePro.configure(product:urlScheme:) at launch.");
    // Gives a recognisable placeholder, "UNCONFIGURED-" followed by the bundle identifier, instead
    // of empty text.
    return std::string(orlen::kBundleIdentifier).insert(0, "UNCONFIGURED-");
}

std::string MarivonePro::urlScheme() const {
    {
        std::lock_guard g(configLock_);
        if (urlScheme_) return *urlScheme_;
    }
    orlen::Log::line("MarivoneAccount: urlScheme read before configure().");
    return "unconfigured";
}

bool MarivonePro::isConfigured() const {
    std::lock_guard g(configLock_);
    return product_ && urlScheme_;
}

void MarivonePro::setProduct(std::string product) {
    std::lock_guard g(configLock_);
    product_ = std::move(product);
}

void MarivonePro::setURLScheme(std::string urlScheme) {
    std::lock_guard g(configLock_);
    urlScheme_ = std::move(urlScheme);
}

MarivonePro::Configuration MarivonePro::configuration() const {
    std::lock_guard g(configLock_);
    return {product_, urlScheme_};
}

// Puts back both names in one step, unset ones included, and unlike configure it posts no launch
// check.
void MarivonePro::restoreConfiguration(Configuration configuration) {
    std::lock_guard g(configLock_);
    product_ = std::move(configuration.product);
    urlScheme_ = std::move(configuration.urlScheme);
}

std::string MarivonePro::hub() const {
    auto set = MarivoneAccountSettings::hub.stored(parts_.defaults);
    // An empty stored address counts as unset and falls back to the built-in one.
    if (set && !set->empty()) return *set;
    return parts_.builtInHub;
}

void MarivonePro::setHub(const std::string& hub) { MarivoneAccountSettings::hub.write(parts_.defaults, hub); }

std::string MarivonePro::usableHub() const {
    std::string base = hub();
    if (MarivoneHub::accepts(base)) return base;
    bool log;
    {
        // The flag is tested and set in one locked step, so callers on several threads produce a
        // single log line, written after the lock is released.
        std::lock_guard g(configLock_);
        log = !hubRefusalLogged_;
        hubRefusalLogged_ = true;
    }
    if (log)
        // The address itself stays out of the log: it may carry a user and password.
        orlen::Log::line(
            "MarivoneAccount: the account service address is neither https nor http to this computer, so no "
            "request is sent to it");
    return {};
}

// No value means the hub was refused, and callers must then send nothing. The two texts are simply
// joined, so the path brings its own leading slash.
std::optional<std::string> MarivonePro::endpoint(std::string_view path) const {
    std::string base = usableHub();
    if (base.empty()) return std::nullopt;
    return base + std::string(path);
}

// Keyring primitives.

std::optional<std::string> MarivonePro::kcRead(const std::string& service, const std::string& account) {
    // The gate is not asked here; kcLoad does that before calling.
    parts_.gate.noteKeychainCall();
    auto found = parts_.keychain.copyMatching(sessionItem(service, account));
    // A failed read answers as a missing item does; so does empty text.
    if (found.status != orlen::KeychainStatus::success || found.data.empty()) return std::nullopt;
    // The data is a member of a local, which a plain return would copy, hence the move.
    return std::move(found.data);
}

std::optional<std::string> MarivonePro::kcLoad(const std::string& account) {
    // A closed gate reads like a missing item, so the session then looks signed out.
    if (!parts_.gate.allow("keychain read of " + account)) return std::nullopt;
    return kcRead(service, account);
}

// Replaces by removing and then adding, so an item already there is no special case. Empty text
// stops after the removal, which is how the session's items are deleted. When the add fails the
// old value is already gone, so false means no item, not the previous one.
bool MarivonePro::kcSave(const std::string& account, const std::string& value) {
    if (!parts_.gate.allow("keychain write of " + account)) return false;
    parts_.gate.noteKeychainCall();
    auto item = sessionItem(service, account);
    parts_.keychain.remove(item);
    if (value.empty()) return true;
    int status = parts_.keychain.add(item, value);
    if (status == orlen::KeychainStatus::success) return true;
    orlen::Log::line("Marivone account keychain write failed: OSStatus " + std::to_string(status));
    return false;
}

orlen::KeychainItems::Found MarivonePro::kcShared(const orlen::KeychainQuery& query, SharedCall call,
                                                  const std::string& data) {
    orlen::KeychainItems::Found out;
    if (!parts_.gate.allow("keyring keychain call")) {
        // A closed gate answers with a keychain status of its own, so callers handle it like any
        // failed call.
        out.status = orlen::KeychainStatus::interactionNotAllowed;
        return out;
    }
    parts_.gate.noteKeychainCall();
    switch (call) {
        case SharedCall::copyMatching: return parts_.keychain.copyMatching(query);
        case SharedCall::add: out.status = parts_.keychain.add(query, data); break;
        case SharedCall::remove: out.status = parts_.keychain.remove(query); break;
        case SharedCall::update: out.status = parts_.keychain.update(query, data); break;
    }
    return out;
}

// The session.

std::string MarivonePro::email() { return kcLoad("email").value_or(""); }

// A token that expires within the margin counts as gone already, so no caller is handed one about
// to lapse. The item itself stays in the keyring.
std::optional<std::string> MarivonePro::liveToken() {
    auto stored = kcLoad("token");
    if (!stored) return std::nullopt;
    // A token without a readable expiry counts as valid.
    if (auto exp = expiry(*stored); exp && *exp <= parts_.clock->wall() + expiryMargin) return std::nullopt;
    return stored;
}

std::optional<std::string> MarivonePro::token() { return liveToken(); }

bool MarivonePro::signedIn() { return liveToken().has_value(); }

std::optional<std::string> MarivonePro::syncToken() { return kcLoad("sync"); }

std::optional<double> MarivonePro::tokenIssuedAt() {
    auto live = liveToken();
    if (!live) return std::nullopt;
    return issuedAt(*live);
}

// Reads the stored token without looking at its expiry, so the person is still known after the
// session has lapsed.
std::optional<std::string> MarivonePro::cid() {
    auto stored = kcLoad("token");
    if (!stored) return std::nullopt;
    return cid(std::string_view(*stored));
}

std::string MarivonePro::signedInLine() {
    if (!parts_.gate.allow("signedInLine")) return notSignedInLine;
    if (!liveToken()) return notSignedInLine;
    std::string address = email();
    if (address.empty()) return "Signed into your Marivone account.";
    return "Signed into your Marivone account with " + address + ".";
}

void MarivonePro::signOut() {
    if (!parts_.gate.allow("sign out")) return;
    {
        // Held over the removals and the end of the ledger together. If it were released between
        // them, a sign-in finishing just then could still pass its attempt check and store its
        // items.
        std::lock_guard g(renewLock_);
        kcSave("token", "");
        kcSave("email", "");
        kcSave("sync", "");
        // Renewals and sign-ins already under way can no longer store, and a
        // device code approved from now on signs nobody in.
        authLedger_.end();
        deviceCode_.cancelDeviceCodeSignIn();
        // This mark stays until storeSignIn has stored a sign-in and removes it.
        MarivoneAccountSettings::keyringHandoffDeclined.write(parts_.defaults, true);
    }
    // Must follow the removal of the email item: it reads that item, finds nothing and takes the
    // published address away.
    publishSignedInAddress();
    postAccountDidChange();
}

namespace {

// A text member of a sign-in reply; empty when missing or not text.
std::string replyTextOrEmpty(const nlohmann::json& reply, const char* key) {
    return replyText(reply, key).value_or("");
}

}  // namespace

// Callers must have seen a non-empty account_token first, as the passkey road does. kcSave answers
// true for empty text, so a reply without a token would otherwise count as stored.
MarivonePro::Stored MarivonePro::storeSignIn(const nlohmann::json& reply, std::optional<std::uint64_t> attempt) {
    const nlohmann::json& object = reply.is_object() ? reply : nlohmann::json::object();
    bool written = false;
    {
        std::lock_guard g(renewLock_);
        // Tested under the lock that signOut also takes, so nothing can end the attempt between
        // this test and the writes. Without an attempt number the reply is stored unconditionally.
        if (attempt && !authLedger_.isCurrent(*attempt)) return Stored::stale;
        // Nothing of the previous account stays beside the new one's items,
        // and the token, which makes the session, is written last.
        kcSave("token", "");
        kcSave("email", "");
        kcSave("sync", "");
        // The chain stops at the first failed write, so the token is not tried unless sync and
        // email went in.
        written = kcSave("sync", replyTextOrEmpty(object, "sync_token")) && kcSave("email", replyTextOrEmpty(object, "email")) &&
                  kcSave("token", replyTextOrEmpty(object, "account_token"));
        // Only sync and email need undoing. The token was removed above and comes last, so after a
        // failure it is not there.
        if (!written) {
            kcSave("sync", "");
            kcSave("email", "");
        }
        if (auto shared = replyTextOrEmpty(object, "keyring_token"); !shared.empty()) keyring_.keyringSave(shared);
        if (written) MarivoneAccountSettings::keyringHandoffDeclined.remove(parts_.defaults);
        // Ended even after a failed write, so another sign-in still under way cannot store its
        // reply later.
        authLedger_.end();
    }
    // Done outside the lock and after a failure too, because the previous account's items are gone
    // either way.
    publishSignedInAddress();
    postAccountDidChange();
    return written ? Stored::stored : Stored::failed;
}

void MarivonePro::publishSignedInAddress() {
    // Must come first: behind a closed gate kcLoad finds no address, and the code below would then
    // remove the published one although the person may be signed in.
    if (!parts_.gate.isOpen()) return;
    std::string address = kcLoad("email").value_or("");
    const auto& published = orlen::PlatformSettings::accountEmail;
    const auto stored = published.stored(parts_.defaults);
    if (!address.empty()) {
        // Written only when it differs, with an unset value counting as different, so an unchanged
        // address causes no write.
        if (stored != address) published.write(parts_.defaults, address);
    } else if (stored) {
        published.remove(parts_.defaults);
    }
}

// Sign-in methods.

std::optional<MarivoneSignInMethod> MarivonePro::lastSignInMethod() const {
    auto raw = MarivoneAccountSettings::lastSignInMethod.stored(parts_.defaults);
    if (!raw) return std::nullopt;
    return MarivoneSignInMethods::fromRawValue(*raw);
}

void MarivonePro::setLastSignInMethod(std::optional<MarivoneSignInMethod> method) {
    if (method)
        MarivoneAccountSettings::lastSignInMethod.write(parts_.defaults, MarivoneSignInMethods::rawValue(*method));
    else
        MarivoneAccountSettings::lastSignInMethod.remove(parts_.defaults);
}

// The launch check.

void MarivonePro::keyringLaunchCheck() {
    // May be called again and again. Until the gate is open and both names are set it returns
    // without using up its one run, so a later call can still do the work.
    if (!parts_.gate.isOpen() || !isConfigured() || launchCheckDone_) return;
    launchCheckDone_ = true;
    ++launchChecksRun_;
    keyring_.keyringAttempt();
    renewal_.keepSignInFresh();
    keyring_.startSchedule();
}

std::string MarivonePro::deviceLabel() {
    std::string name = orlen::computerName();
    // Sign-in requests carry this as the device label, so a computer without a name still gets
    // one.
    return name.empty() ? "computer" : name;
}

int MarivonePro::launchChecksRun() const { return launchChecksRun_.load(); }

}  // namespace marivone
