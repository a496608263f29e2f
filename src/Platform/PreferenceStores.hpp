#pragma once
// The preference stores of one folder: the standard domain (the bundle
// identifier) and the named suites beside it, each made once on first use and
// kept for the life of this object. The process entry makes one over the
// user's config folder and hands its stores to whatever reads or writes
// preferences.
//
// The stores know each other through it: a domain-wide write
// (Defaults::setPersistentDomain) reaches the store that caches that domain,
// or the shielded store that holds it in memory. Every change of one of its
// stores is posted on `notices` as Defaults::didChangeNotification.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Defaults.hpp"

namespace orlen {

class NotificationCenter;

class PreferenceStores {
public:
    PreferenceStores(std::filesystem::path folder, Defaults::Mode mode, NotificationCenter& notices);
    ~PreferenceStores();  // each store waits for its pending writes
    PreferenceStores(const PreferenceStores&) = delete;
    PreferenceStores& operator=(const PreferenceStores&) = delete;

    // The user's preference folder: $XDG_CONFIG_HOME/<bundle id>.
    static std::filesystem::path userFolder();

    // The standard domain's store.
    Defaults& standardStore();
    // The store of domain `name`, made the first time it is asked for.
    Defaults& suite(const std::string& name);
    // Blocks until every write of every store made so far is on disk (the
    // quit's last step before a process ends without its destructors).
    void synchronize();
    // The file a domain of this folder is kept in, whether or not its store exists.
    std::filesystem::path file(const std::string& domain) const;

    // The shielded store whose layer's domain is `domain`, the first shielded
    // when several; nullptr when none.
    Defaults* shielded(const std::string& domain) const;

    const std::filesystem::path& folder() const { return folder_; }
    Defaults::Mode mode() const { return mode_; }
    NotificationCenter& notices() const { return notices_; }

private:
    friend class Defaults;
    // Called by a store of this object when it is shielded.
    void addShielded(Defaults& store);

    std::filesystem::path folder_;
    Defaults::Mode mode_;
    NotificationCenter& notices_;
    mutable std::mutex lock_;
    std::map<std::string, std::unique_ptr<Defaults>> stores_;
    std::vector<Defaults*> shielded_;  // in the order they were shielded
};

}  // namespace orlen
