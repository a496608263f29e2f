/*
 * Keeps pairings and keys in two maps under the same device id, with PairingMaps doing the work
 * and InMemoryPairingStore holding its mutex around each call. Results are copies, so they stay
 * valid after the lock is released.
 */
#include "ControlNetwork/InMemoryPairingStore.hpp"

#include <algorithm>

namespace orlen {

std::optional<Pairing> PairingMaps::pairing(const std::string& deviceId) const {
    auto it = records.find(deviceId);
    if (it == records.end()) return std::nullopt;
    return it->second;
}

// A device can have a record and no key here, so an empty answer does not mean that the device is
// unknown.
std::optional<Bytes> PairingMaps::key(const std::string& deviceId) const {
    auto it = keys.find(deviceId);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

void PairingMaps::save(const Pairing& pairing, const Bytes& key) {
    records[pairing.deviceId] = pairing;
    keys[pairing.deviceId] = key;
}

void PairingMaps::remove(const std::string& deviceId) {
    records.erase(deviceId);
    keys.erase(deviceId);
}

std::vector<Pairing> PairingMaps::all() const {
    std::vector<Pairing> out;
    out.reserve(records.size());
    for (const auto& [id, pairing] : records) out.push_back(pairing);
    // The map yields records in id order and the sort is stable, so pairings with equal createdAt
    // always come out in that order.
    std::stable_sort(out.begin(), out.end(), [](const Pairing& a, const Pairing& b) { return a.createdAt < b.createdAt; });
    return out;
}

std::optional<Pairing> InMemoryPairingStore::pairing(const std::string& deviceId) const {
    std::lock_guard held(lock_);
    return maps_.pairing(deviceId);
}

std::optional<Bytes> InMemoryPairingStore::key(const std::string& deviceId) const {
    std::lock_guard held(lock_);
    return maps_.key(deviceId);
}

void InMemoryPairingStore::save(const Pairing& pairing, const Bytes& key) {
    std::lock_guard held(lock_);
    maps_.save(pairing, key);
}

void InMemoryPairingStore::remove(const std::string& deviceId) {
    std::lock_guard held(lock_);
    maps_.remove(deviceId);
}

std::vector<Pairing> InMemoryPairingStore::all() const {
    std::lock_guard held(lock_);
    return maps_.all();
}

}  // namespace orlen
