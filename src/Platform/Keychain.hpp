#pragma once
// Secrets by (service, account). The libsecret store keeps them in the user's
// keyring; test instances get the in-memory store.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlen {

// What one read found: the secret, nothing stored, or a failure (in words).
struct KeychainLookup {
    enum class Status { found, missing, failed };
    Status status = Status::missing;
    std::string secret;
    std::string error;
};

// What one removal did.
enum class KeychainRemoval { removed, missing, failed };

// What one update did: `missing` when there was no item to update.
enum class KeychainUpdate { updated, missing, failed };

class Keychain {
public:
    virtual ~Keychain() = default;
    // One read that tells a missing item from a failure in the same answer
    // (lastError() may already belong to another thread's call). A store that
    // would have to ask the user to unlock something reads as missing.
    virtual KeychainLookup lookup(const std::string& service, const std::string& account);
    // Removes the pair; `missing` when nothing was stored.
    virtual KeychainRemoval erase(const std::string& service, const std::string& account);
    // Replaces the secret of the pair's stored item and nothing else about it;
    // adds no item (`missing` when there is none).
    virtual KeychainUpdate update(const std::string& service, const std::string& account, const std::string& secret);
    virtual std::optional<std::string> get(const std::string& service, const std::string& account) = 0;
    // Answers false when the store refused the write.
    virtual bool set(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // As set, giving a new item `label` where the store shows labels (the
    // keyring does; this base keeps none).
    virtual bool setLabelled(const std::string& service, const std::string& account, const std::string& secret,
                             const std::string& label) {
        (void)label;
        return set(service, account, secret);
    }
    virtual bool remove(const std::string& service, const std::string& account) = 0;
    virtual std::vector<std::string> accounts(const std::string& service) = 0;
    // Why the store's latest call failed, in words for a person; empty when it
    // did not fail.
    virtual std::string lastError() const { return {}; }

    // The store a launch makes and hands down: the user's keyring (SecretKeychain on
    // the default collection), or a fresh MemoryKeychain for a test instance,
    // which must never read or write the user's secrets.
    static std::shared_ptr<Keychain> standardFor(bool testInstance);
};

class MemoryKeychain final : public Keychain {
public:
    KeychainLookup lookup(const std::string& service, const std::string& account) override;
    KeychainRemoval erase(const std::string& service, const std::string& account) override;
    KeychainUpdate update(const std::string& service, const std::string& account, const std::string& secret) override;
    std::optional<std::string> get(const std::string& service, const std::string& account) override;
    bool set(const std::string& service, const std::string& account, const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;
    std::vector<std::string> accounts(const std::string& service) override;

private:
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace orlen
