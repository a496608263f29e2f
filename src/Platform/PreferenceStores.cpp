#include "Platform/PreferenceStores.hpp"

#include "Platform/Environment.hpp"

namespace orlen {
namespace fs = std::filesystem;

PreferenceStores::PreferenceStores(fs::path folder, Defaults::Mode mode, NotificationCenter& notices)
    : folder_(std::move(folder)), mode_(mode), notices_(notices) {}

PreferenceStores::~PreferenceStores() {
    // The stores go with the list that names them; none is used any more.
    shielded_.clear();
    stores_.clear();
}

fs::path PreferenceStores::userFolder() { return Environment::configHome() / kBundleIdentifier; }

Defaults& PreferenceStores::standardStore() { return suite(kBundleIdentifier); }

Defaults& PreferenceStores::suite(const std::string& name) {
    std::lock_guard g(lock_);
    auto it = stores_.find(name);
    if (it == stores_.end()) it = stores_.emplace(name, std::unique_ptr<Defaults>(new Defaults(name, *this))).first;
    return *it->second;
}

void PreferenceStores::synchronize() {
    std::vector<Defaults*> stores;
    {
        std::lock_guard g(lock_);
        for (auto& [name, store] : stores_) stores.push_back(store.get());
    }
    // Outside the list's lock: a store's pending write may name a sibling
    // domain, which asks the list for its store.
    for (auto* store : stores) store->synchronize();
}

fs::path PreferenceStores::file(const std::string& domain) const { return folder_ / (domain + ".json"); }

Defaults* PreferenceStores::shielded(const std::string& domain) const {
    std::lock_guard g(lock_);
    for (auto* store : shielded_)
        if (store->shieldedAs() == domain) return store;
    return nullptr;
}

void PreferenceStores::addShielded(Defaults& store) {
    std::lock_guard g(lock_);
    shielded_.push_back(&store);
}

}  // namespace orlen
