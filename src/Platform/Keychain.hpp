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

class Keychain {
public:
    virtual ~Keychain() = default;
    virtual std::optional<std::string> get(const std::string& service, const std::string& account) = 0;
    // Answers false when the store refused the write.
    virtual bool set(const std::string& service, const std::string& account, const std::string& secret) = 0;
    virtual bool remove(const std::string& service, const std::string& account) = 0;
    virtual std::vector<std::string> accounts(const std::string& service) = 0;
    // Why the store's latest call failed, in words for a person; empty when it
    // did not fail.
    virtual std::string lastError() const { return {}; }

    // The process's store (memory until a real store is installed).
    static Keychain& shared();
    static void install(std::shared_ptr<Keychain> store);
    // The store a launch should install: the user's keyring (SecretKeychain on
    // the default collection), or a fresh MemoryKeychain for a test instance,
    // which must never read or write the user's secrets.
    static std::shared_ptr<Keychain> standardFor(bool testInstance);
};

class MemoryKeychain final : public Keychain {
public:
    std::optional<std::string> get(const std::string& service, const std::string& account) override;
    bool set(const std::string& service, const std::string& account, const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;
    std::vector<std::string> accounts(const std::string& service) override;

private:
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace orlen
