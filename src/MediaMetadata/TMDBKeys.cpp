// The key operations of the TMDB client, which need no client: the ladder of
// key sources, the process's cache of the keyring's answer, storing and
// removing the keyring item, and the one-request key test.
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/ProviderRetry.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"

namespace orlen {

namespace {

// The keyring's answer, once asked: a key or none. No record means not asked
// yet (or dropped).
struct KeyCache {
    std::mutex lock;
    std::optional<std::optional<std::string>> cached;
};

KeyCache& keyCache() {
    static auto* cache = new KeyCache();
    return *cache;
}

// Valid UTF-8 without white space at either end; none when empty or not text.
std::optional<std::string> trimmedKey(std::string_view raw) {
    if (!unicode::isValidUTF8(raw)) return std::nullopt;
    std::string_view trimmed = unicode::trimWhiteSpace(raw);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> keyFromKeychainBlocking(Keychain& store) {
    KeychainLookup found = store.lookup(TMDB::keychainService, TMDB::keychainAccount);
    if (found.status != KeychainLookup::Status::found) return std::nullopt;
    return trimmedKey(found.secret);
}

std::optional<std::string> environmentKey() {
    auto value = Environment::value(TMDB::keyVariable);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::string_view TMDB::rawValue(KeySource source) {
    switch (source) {
        case KeySource::environment: return "environment";
        case KeySource::keychain: return "keychain";
        case KeySource::file: return "file";
    }
    return "file";
}

std::optional<TMDB::KeySource> TMDB::keySource(std::string_view raw) {
    for (KeySource s : {KeySource::environment, KeySource::keychain, KeySource::file})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::string TMDB::humanDescription(KeySource source) {
    switch (source) {
        case KeySource::environment: return "from the TMDB_API_KEY environment variable";
        case KeySource::keychain: return "stored in your keyring";
        case KeySource::file: return "from a tmdb-key.txt file";
    }
    return {};
}

void TMDB::dropKeyCache() {
    KeyCache& cache = keyCache();
    std::lock_guard g(cache.lock);
    cache.cached.reset();
}

std::optional<std::string> TMDB::keyFromKeychain(double timeout) {
    KeyCache& cache = keyCache();
    {
        std::lock_guard g(cache.lock);
        if (cache.cached) return *cache.cached;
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
    std::thread([slot, store = Keychain::current()] {
        auto key = keyFromKeychainBlocking(*store);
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
    std::lock_guard g(cache.lock);
    cache.cached = key;
    return key;
}

std::optional<std::string> TMDB::keyFromDisk() {
    std::ifstream in(Environment::dataHome() / "Orlen" / "tmdb-key.txt", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return trimmedKey(text.str());
}

std::optional<std::pair<TMDB::KeySource, std::string>> TMDB::installedLadder() {
    if (auto key = environmentKey()) return std::pair{KeySource::environment, std::move(*key)};
    if (auto key = keyFromKeychain(2.0)) return std::pair{KeySource::keychain, std::move(*key)};
    if (auto key = keyFromDisk()) return std::pair{KeySource::file, std::move(*key)};
    return std::nullopt;
}

std::string TMDB::masked(std::string_view key) {
    std::string out;
    for (int i = 0; i < 8; ++i) out += "\u2022";
    std::size_t count = unicode::graphemeCount(key);
    if (count < 4) return out;
    std::string_view head = unicode::graphemePrefix(key, count - 4);
    out += key.substr(head.size());
    return out;
}

std::optional<TMDB::InstalledKey> TMDB::installedKey() {
    auto found = installedLadder();
    if (!found) return std::nullopt;
    return InstalledKey{found->first, masked(found->second)};
}

bool TMDB::isConfigured() { return installedLadder().has_value(); }

ProviderKeyState TMDB::keyState(const std::string& key, HttpClient& session, double timeout,
                                std::optional<Endpoints> endpoints) {
    const Endpoints where = endpoints ? std::move(*endpoints) : Endpoints::configured();
    HttpClient::Request request;
    request.url = where.apiRoot() + "configuration?" + HttpClient::query({{"api_key", key}});
    request.totalLimit = timeout + 2.0;
    HttpClient::Response response = session.get(request);
    if (response.status == 404) return ProviderKeyState::invalid;
    return ProviderRetry::state(response.status, std::nullopt, false);
}

namespace {
TMDB::KeyCheck checkOf(ProviderKeyState state) {
    if (state == ProviderKeyState::works) return TMDB::KeyCheck::works;
    if (state == ProviderKeyState::invalid) return TMDB::KeyCheck::rejected;
    return TMDB::KeyCheck::unreachable;
}
}  // namespace

TMDB::KeyCheck TMDB::validate(const std::string& key, double timeout) {
    HttpClient session;
    return checkOf(keyState(key, session, timeout));
}

ProviderKeyState TMDB::installedKeyState() {
    auto found = installedLadder();
    if (!found) return ProviderKeyState::missing;
    HttpClient session;
    return keyState(found->second, session, 12.0);
}

TMDB::KeyCheck TMDB::validateInstalled() {
    auto found = installedLadder();
    if (!found) return KeyCheck::rejected;
    HttpClient session;
    return checkOf(keyState(found->second, session, 12.0));
}

bool TMDB::storeKeyInKeychain(const std::string& key) {
    dropKeyCache();
    return Keychain::current()->set(keychainService, keychainAccount, key);
}

bool TMDB::removeKeyFromKeychain() {
    dropKeyCache();
    return Keychain::current()->erase(keychainService, keychainAccount) != KeychainRemoval::failed;
}

}  // namespace orlen
