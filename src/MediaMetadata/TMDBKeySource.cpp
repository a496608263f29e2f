/*
 * Finds the TMDB key by trying one place after another in installed(), on which the masked form,
 * the configured flag and both key tests rest. Keyring reads go through fromKeychain, which keeps
 * the answer in cached_ under lock_. Storing and removing empty that cache before they touch the
 * keyring.
 */
#include "MediaMetadata/TMDBKeySource.hpp"

#include "Platform/KeyringRead.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"

namespace orlen {

namespace {

std::optional<std::string> environmentKey() {
    auto value = Environment::value(TMDB::keyVariable);
    // A variable set to nothing counts as unset, so the ladder goes on to the keyring.
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

TMDBKeySource::TMDBKeySource(std::shared_ptr<Keychain> keychain, double keyringWait)
    : keychain_(std::move(keychain)), keyringWait_(keyringWait) {}

void TMDBKeySource::dropCache() {
    std::lock_guard g(lock_);
    cached_.reset();
}

std::optional<std::string> TMDBKeySource::fromKeychain(double timeout) {
    {
        std::lock_guard g(lock_);
        if (cached_) return *cached_;
    }
    // The lock is free during this wait, so a slow keyring does not hold up dropCache or a caller
    // in another thread.
    auto answer = readKeyWithin(keychain_, TMDB::keychainService, TMDB::keychainAccount, timeout);
    // The outer optional is empty when no answer came in time; an answer of "no key" passes on and
    // is cached as an inner none.
    if (!answer) return std::nullopt;
    std::optional<std::string> key = std::move(*answer);
    std::lock_guard g(lock_);
    cached_ = key;
    return key;
}

std::optional<std::pair<TMDB::KeySource, std::string>> TMDBKeySource::installed() {
    if (auto key = environmentKey()) return std::pair{TMDB::KeySource::environment, std::move(*key)};
    if (auto key = fromKeychain(keyringWait_)) return std::pair{TMDB::KeySource::keychain, std::move(*key)};
    if (auto key = TMDB::keyFromDisk()) return std::pair{TMDB::KeySource::file, std::move(*key)};
    return std::nullopt;
}

std::optional<TMDB::InstalledKey> TMDBKeySource::installedKey() {
    auto found = installed();
    if (!found) return std::nullopt;
    return TMDB::InstalledKey{found->first, TMDB::masked(found->second)};
}

bool TMDBKeySource::isConfigured() { return installed().has_value(); }

ProviderKeyState TMDBKeySource::installedKeyState(const TMDB::Endpoints& endpoints) {
    auto found = installed();
    if (!found) return ProviderKeyState::missing;
    HttpClient session;
    return TMDB::keyState(found->second, session, 12.0, endpoints);
}

TMDB::KeyCheck TMDBKeySource::validateInstalled(const TMDB::Endpoints& endpoints) {
    auto found = installed();
    // With no key there is nothing to send, and the result is the same as for a refused key.
    if (!found) return TMDB::KeyCheck::rejected;
    HttpClient session;
    return TMDB::checkOf(TMDB::keyState(found->second, session, 12.0, endpoints));
}

bool TMDBKeySource::storeInKeychain(const std::string& key) {
    dropCache();
    return keychain_->set(TMDB::keychainService, TMDB::keychainAccount, key);
}

bool TMDBKeySource::removeFromKeychain() {
    dropCache();
    return keychain_->erase(TMDB::keychainService, TMDB::keychainAccount) != KeychainRemoval::failed;
}

}  // namespace orlen
