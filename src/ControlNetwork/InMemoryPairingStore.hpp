#pragma once
// Pairings kept for the life of the process only (tests and tools), and the
// two maps both stores answer from.
#include <map>
#include <mutex>

#include "MediaControl/PairingStore.hpp"

namespace orlen {

// Pairings and keys by device id; no lock of its own.
struct PairingMaps {
    std::map<std::string, Pairing> records;
    std::map<std::string, Bytes> keys;

    std::optional<Pairing> pairing(const std::string& deviceId) const;
    std::optional<Bytes> key(const std::string& deviceId) const;
    void save(const Pairing& pairing, const Bytes& key);
    void remove(const std::string& deviceId);
    // Oldest createdAt first.
    std::vector<Pairing> all() const;
};

// The file store builds on it: its maps are the truth, the file follows them.
class InMemoryPairingStore : public PairingStore {
public:
    std::optional<Pairing> pairing(const std::string& deviceId) const override;
    std::optional<Bytes> key(const std::string& deviceId) const override;
    void save(const Pairing& pairing, const Bytes& key) override;
    void remove(const std::string& deviceId) override;
    std::vector<Pairing> all() const override;

protected:
    mutable std::mutex lock_;
    PairingMaps maps_;
};

}  // namespace orlen
