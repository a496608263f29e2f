#include "Platform/Keychain.hpp"

#include "Platform/SecretKeychain.hpp"

namespace orlen {

namespace {
std::mutex sharedLock;
std::shared_ptr<Keychain>& sharedStore() {
    static auto* store = new std::shared_ptr<Keychain>(std::make_shared<MemoryKeychain>());
    return *store;
}
}  // namespace

Keychain& Keychain::shared() {
    std::lock_guard g(sharedLock);
    return *sharedStore();
}

void Keychain::install(std::shared_ptr<Keychain> store) {
    std::lock_guard g(sharedLock);
    if (store) sharedStore() = std::move(store);
}

std::shared_ptr<Keychain> Keychain::standardFor(bool testInstance) {
    if (testInstance) return std::make_shared<MemoryKeychain>();
    return std::make_shared<SecretKeychain>();
}

std::optional<std::string> MemoryKeychain::get(const std::string& service, const std::string& account) {
    std::lock_guard g(lock_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool MemoryKeychain::set(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard g(lock_);
    items_[{service, account}] = secret;
    return true;
}

bool MemoryKeychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard g(lock_);
    return items_.erase({service, account}) > 0;
}

std::vector<std::string> MemoryKeychain::accounts(const std::string& service) {
    std::lock_guard g(lock_);
    std::vector<std::string> out;
    for (auto& [k, v] : items_)
        if (k.first == service) out.push_back(k.second);
    return out;
}

}  // namespace orlen
