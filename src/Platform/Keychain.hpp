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

    // The process's store (memory until a real store is installed).
    static Keychain& shared();
    static void install(std::shared_ptr<Keychain> store);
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
