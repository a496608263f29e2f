#pragma once
// Pairings kept in the file "remote-pairings.json" in the support folder: a
// pretty-printed JSON array, oldest pairing first, of rows
//
//   {"key": "<32 bytes, standard base64>", "pairing": {"createdAt": <seconds
//    since 2001-01-01 UTC>, "deviceId": ..., "deviceName": ..., "keyHash": ...}}
//
// "key" is written only when the store keeps key material. The file is
// rewritten whole after every change (mode 0600 from its creation, never a
// partial file), and memory changes only once the file holds the change, so
// what a restart reads is always what the store answered before it.
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "ControlNetwork/InMemoryPairingStore.hpp"

namespace orlen {

class PairingStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JSONPairingStore final : public InMemoryPairingStore {
public:
    static constexpr const char* fileName = "remote-pairings.json";
    // Seconds between 1970-01-01 and 2001-01-01 (the file's time origin).
    static constexpr double referenceEpoch = 978'307'200;

    // Opens the file: none, or an empty one, opens an empty store and writes
    // nothing. Throws PairingStoreError, leaving the file as it is, when it
    // exists but cannot be read or is not an array of rows. `changed` runs
    // after every save or removal the file took, on the thread that made it
    // (the control server's for a phone that pairs), outside the store's lock.
    JSONPairingStore(std::filesystem::path url, bool storesKeyMaterial, std::function<void()> changed = {});

    // Both throw PairingStoreError when the file cannot be written; the store
    // then answers as before the call.
    void save(const Pairing& pairing, const Bytes& key) override;
    void remove(const std::string& deviceId) override;

    const std::filesystem::path& url() const { return url_; }

    // The file's bytes for these pairings.
    static std::string encode(const PairingMaps& maps, bool storesKeyMaterial);

private:
    void load();
    // Writes `next` and only then makes it the store's answers.
    void commit(PairingMaps next);

    std::filesystem::path url_;
    bool storesKeyMaterial_;
    std::function<void()> changed_;
};

}  // namespace orlen
