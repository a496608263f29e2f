/*
 * Keeps pairings and their keys in two maps indexed by device id, under one mutex. Saving and
 * removing change both maps within one lock, and lookups return copies that outlive it. The
 * pairing and key lookups lock separately, so a change can fall between them.
 */
#include "MediaControl/InMemoryPairingStore.hpp"

#include <algorithm>

namespace orlen {

std::vector<Pairing> pairingsByAge(const std::map<std::string, Pairing>& records) {
    std::vector<Pairing> out;
    out.reserve(records.size());
    for (const auto& [id, pairing] : records) out.push_back(pairing);
    // The map yields device id order and the stable sort keeps it for equal createdAt values, so
    // ties have a fixed order.
    std::stable_sort(out.begin(), out.end(), [](const Pairing& a, const Pairing& b) { return a.createdAt < b.createdAt; });
    return out;
}

std::optional<Pairing> InMemoryPairingStore::pairing(const std::string& deviceId) const {
    std::lock_guard held(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

std::optional<Bytes> InMemoryPairingStore::key(const std::string& deviceId) const {
    std::lock_guard held(lock_);
    auto it = keys_.find(deviceId);
    if (it == keys_.end()) return std::nullopt;
    return it->second;
}

void InMemoryPairingStore::save(const Pairing& pairing, const Bytes& key) {
    std::lock_guard held(lock_);
    records_[pairing.deviceId] = pairing;
    keys_[pairing.deviceId] = key;
}

void InMemoryPairingStore::remove(const std::string& deviceId) {
    std::lock_guard held(lock_);
    records_.erase(deviceId);
    keys_.erase(deviceId);
}

std::vector<Pairing> InMemoryPairingStore::all() const {
    std::lock_guard held(lock_);
    return pairingsByAge(records_);
}

}  // namespace orlen
