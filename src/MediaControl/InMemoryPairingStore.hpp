#pragma once
// Pairings kept for the life of the process only (tests and tools).
#include <map>
#include <mutex>

#include "MediaControl/PairingStore.hpp"

namespace orlen {

class InMemoryPairingStore final : public PairingStore {
public:
    std::optional<Pairing> pairing(const std::string& deviceId) const override;
    std::optional<Bytes> key(const std::string& deviceId) const override;
    void save(const Pairing& pairing, const Bytes& key) override;
    void remove(const std::string& deviceId) override;
    std::vector<Pairing> all() const override;

private:
    mutable std::mutex lock_;
    std::map<std::string, Pairing> records_;
    std::map<std::string, Bytes> keys_;
};

// Every pairing of `records`, oldest createdAt first.
std::vector<Pairing> pairingsByAge(const std::map<std::string, Pairing>& records);

}  // namespace orlen
