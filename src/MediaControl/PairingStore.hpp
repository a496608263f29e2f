#pragma once
// A paired phone and the interface through which pairing saves phones and
// request verification finds a phone's key.
#include <optional>
#include <string>
#include <vector>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {

struct Pairing {
    std::string deviceId;
    std::string deviceName;
    std::string keyHash;    // keyHashOf() the pairing key; stands for the key in files and logs
    double createdAt = 0;   // when the pairing was confirmed, seconds since 1970-01-01 UTC

    // SHA-256 of the raw key bytes, 64 lower-case hexadecimal digits.
    static std::string keyHashOf(ByteView key);

    bool operator==(const Pairing&) const = default;
};

class PairingStore {
public:
    virtual ~PairingStore() = default;
    // Both lookups are called for every signed request, from any thread.
    virtual std::optional<Pairing> pairing(const std::string& deviceId) const = 0;
    virtual std::optional<Bytes> key(const std::string& deviceId) const = 0;
    // Stores or replaces the pairing and key of pairing.deviceId; throws when
    // it cannot be kept.
    virtual void save(const Pairing& pairing, const Bytes& key) = 0;
    // Drops a device's pairing and key; throws when that cannot be kept.
    virtual void remove(const std::string& deviceId) = 0;
    // Every pairing, oldest createdAt first.
    virtual std::vector<Pairing> all() const = 0;
};

}  // namespace orlen
