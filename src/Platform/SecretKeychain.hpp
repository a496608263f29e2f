#pragma once
// Secrets in the user's keyring through the Secret Service (libsecret).
//
// Items carry the schema "com.marivone.orlen.Secret" with the string attributes
// "service" and "account", and the label "Orlen Player: <service> (<account>)".
// Reads, listings and removals match the two attributes whatever schema name an
// item carries, so an item another tool stored (secret-tool) counts too.
// Every call works on one collection (the default one unless told otherwise):
// it reads, writes and lists only there.
//
// The store never asks the user to unlock anything: a locked collection makes
// every call fail at once with "the keyring is locked", a missing Secret
// Service with "the keyring is not available: ...". A failed call answers
// false, nullopt or an empty list, leaves what is stored as it was, keeps a
// readable lastError() and writes one log line (never with the secret in it).
//
// The keyring keeps text: a secret that is not UTF-8 (or holds a NUL byte) is
// refused rather than stored altered; binary secrets go in encoded (Base64).
//
// Calls are synchronous D-Bus round trips, one at a time per store.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Keychain.hpp"

typedef struct _SecretService SecretService;

namespace orlen {

class SecretKeychain final : public Keychain {
public:
    // The alias of the user's default collection.
    static constexpr const char* kDefaultCollection = "default";

    // `collection` is a collection alias or a collection's D-Bus object path
    // ("/org/freedesktop/secrets/collection/..."). Nothing is contacted until
    // the first call.
    explicit SecretKeychain(std::string collection = kDefaultCollection);
    ~SecretKeychain() override;
    SecretKeychain(const SecretKeychain&) = delete;
    SecretKeychain& operator=(const SecretKeychain&) = delete;

    // nullopt when nothing is stored or the keyring could not be read
    // (lastError() tells which: empty when nothing is stored).
    std::optional<std::string> get(const std::string& service, const std::string& account) override;
    // Stores or replaces; afterwards exactly one item holds the pair.
    bool set(const std::string& service, const std::string& account, const std::string& secret) override;
    // As set, with `label` in place of "Orlen Player: <service> (<account>)".
    bool setLabelled(const std::string& service, const std::string& account, const std::string& secret,
                     const std::string& label) override;
    // False when nothing was stored (lastError() empty) or the keyring refused.
    bool remove(const std::string& service, const std::string& account) override;
    // The service's accounts, sorted.
    std::vector<std::string> accounts(const std::string& service) override;

    // Why the latest call failed; empty after a call that succeeded.
    std::string lastError() const override;

    // A locked collection or item reads as missing here (nothing prompts).
    KeychainLookup lookup(const std::string& service, const std::string& account) override;
    KeychainRemoval erase(const std::string& service, const std::string& account) override;
    // The secret of every item of the pair, keeping each item's label and
    // attributes; `missing` when the collection holds none.
    KeychainUpdate update(const std::string& service, const std::string& account, const std::string& secret) override;

private:
    struct ServiceUnref {
        void operator()(SecretService* service) const;
    };
    // The store's own connection, opened on first use and after a failure.
    SecretService* connect(std::string& error);
    // The read and removal of get/lookup and remove/erase, under lock_.
    KeychainLookup readLocked(const std::string& service, const std::string& account, bool lockedIsMissing);
    KeychainRemoval eraseLocked(const std::string& service, const std::string& account);
    // Records and logs a failed call; `account` is null for a listing.
    // `keepConnection` is false when the keyring itself failed.
    void fail(const char* action, const std::string& service, const std::string* account, std::string error,
              bool keepConnection);

    const std::string collection_;
    mutable std::mutex lock_;
    std::unique_ptr<SecretService, ServiceUnref> service_;
    std::string lastError_;
};

}  // namespace orlen
