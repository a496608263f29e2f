#include "MediaMetadata/TMDBKeySource.hpp"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"

namespace orlen {

namespace {

std::optional<std::string> environmentKey() {
    auto value = Environment::value(TMDB::keyVariable);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

TMDBKeySource::TMDBKeySource(std::shared_ptr<Keychain> keychain) : keychain_(std::move(keychain)) {}

void TMDBKeySource::dropCache() {
    std::lock_guard g(lock_);
    cached_.reset();
}

std::optional<std::string> TMDBKeySource::fromKeychain(double timeout) {
    {
        std::lock_guard g(lock_);
        if (cached_) return *cached_;
    }
    // The read runs on a worker of its own so that this thread can stop
    // waiting; the answer slot is shared with it, and an answer that comes
    // after the wait ended is dropped with the slot.
    struct Slot {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        std::optional<std::string> key;
    };
    auto slot = std::make_shared<Slot>();
    std::thread([slot, store = keychain_] {
        std::optional<std::string> key;
        KeychainLookup found = store->lookup(TMDB::keychainService, TMDB::keychainAccount);
        if (found.status == KeychainLookup::Status::found) key = TMDB::trimmedKey(found.secret);
        std::lock_guard g(slot->lock);
        slot->key = std::move(key);
        slot->answered = true;
        slot->done.notify_all();
    }).detach();
    std::optional<std::string> key;
    {
        std::unique_lock lock(slot->lock);
        if (!slot->done.wait_for(lock, std::chrono::duration<double>(std::max(timeout, 0.0)),
                                 [&] { return slot->answered; }))
            return std::nullopt;
        key = slot->key;
    }
    std::lock_guard g(lock_);
    cached_ = key;
    return key;
}

std::optional<std::pair<TMDB::KeySource, std::string>> TMDBKeySource::installed() {
    if (auto key = environmentKey()) return std::pair{TMDB::KeySource::environment, std::move(*key)};
    if (auto key = fromKeychain(2.0)) return std::pair{TMDB::KeySource::keychain, std::move(*key)};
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
