#pragma once
// Where the program's TMDB key comes from: the TMDB_API_KEY variable, else the
// keyring, else the key file; and the keyring item the settings store and
// remove. The keyring's answer, once had, is kept until the item changes
// through this source or `dropCache` is called, so the program makes one
// source and hands it to whatever needs the key.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "MediaMetadata/TMDB.hpp"

namespace orlen {

class Keychain;

class TMDBKeySource {
public:
    // The ladder waits `keyringWait` seconds at most for the keyring's
    // answer (the program's 2 s unless its maker allows longer).
    explicit TMDBKeySource(std::shared_ptr<Keychain> keychain, double keyringWait = 2.0);
    TMDBKeySource(const TMDBKeySource&) = delete;
    TMDBKeySource& operator=(const TMDBKeySource&) = delete;

    // The key and where it was found: the variable when set and not empty,
    // else the keyring (within the keyring wait), else the key file.
    std::optional<std::pair<TMDB::KeySource, std::string>> installed();
    // Where the installed key is and its masked form.
    std::optional<TMDB::InstalledKey> installedKey();
    bool isConfigured();
    // Tests the installed key on `endpoints` (12 s); `missing` without one,
    // sending nothing.
    ProviderKeyState installedKeyState(const TMDB::Endpoints& endpoints);
    TMDB::KeyCheck validateInstalled(const TMDB::Endpoints& endpoints);

    bool storeInKeychain(const std::string& key);
    // True when the item went or there was none.
    bool removeFromKeychain();
    void dropCache();
    // The keyring's key through the cache; a keyring that does not answer
    // within `timeout` gives none and caches nothing.
    std::optional<std::string> fromKeychain(double timeout);

private:
    std::shared_ptr<Keychain> keychain_;
    const double keyringWait_;
    std::mutex lock_;
    // The keyring's answer, once asked: a key or none. No record means not
    // asked yet (or dropped).
    std::optional<std::optional<std::string>> cached_;
};

}  // namespace orlen
