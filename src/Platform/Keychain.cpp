/*
 * Answers whether a secret was found, missing or failed by pairing a store's plain get, set and
 * remove with its lastError(): an empty error text after a refusal means there was nothing stored.
 * The in-memory store has no failures to report, so it overrides these defaults with shorter ones.
 * One mutex guards its map, and the methods that call get or remove leave the locking to them.
 */
#include "Platform/Keychain.hpp"

#include "Platform/SecretKeychain.hpp"

namespace orlen {

KeychainLookup Keychain::lookup(const std::string& service, const std::string& account) {
    KeychainLookup out;
    if (auto secret = get(service, account)) {
        out.status = KeychainLookup::Status::found;
        out.secret = std::move(*secret);
        return out;
    }
    out.error = lastError();
    out.status = out.error.empty() ? KeychainLookup::Status::missing : KeychainLookup::Status::failed;
    return out;
}

KeychainRemoval Keychain::erase(const std::string& service, const std::string& account) {
    if (remove(service, account)) return KeychainRemoval::removed;
    return lastError().empty() ? KeychainRemoval::missing : KeychainRemoval::failed;
}

KeychainUpdate Keychain::update(const std::string& service, const std::string& account, const std::string& secret) {
    switch (lookup(service, account).status) {
        case KeychainLookup::Status::found: return set(service, account, secret) ? KeychainUpdate::updated : KeychainUpdate::failed;
        case KeychainLookup::Status::missing: return KeychainUpdate::missing;
        case KeychainLookup::Status::failed: return KeychainUpdate::failed;
    }
    // Reached only if the status holds a value outside its enumerators; each named case returns
    // above.
    return KeychainUpdate::failed;
}

// Each call makes a new store, so two test instances share no items.
std::shared_ptr<Keychain> Keychain::standardFor(bool testInstance) {
    if (testInstance) return std::make_shared<MemoryKeychain>();
    return std::make_shared<SecretKeychain>();
}

// The status starts as missing, so only a hit sets it. get() takes lock_, which is not recursive,
// so it must not be held here.
KeychainLookup MemoryKeychain::lookup(const std::string& service, const std::string& account) {
    KeychainLookup out;
    if (auto secret = get(service, account)) {
        out.status = KeychainLookup::Status::found;
        out.secret = std::move(*secret);
    }
    return out;
}

KeychainRemoval MemoryKeychain::erase(const std::string& service, const std::string& account) {
    return remove(service, account) ? KeychainRemoval::removed : KeychainRemoval::missing;
}

// The search and the write share one lock, so an item that another thread removes is not made
// again. Calling get() or set() from here would lock twice.
KeychainUpdate MemoryKeychain::update(const std::string& service, const std::string& account,
                                     const std::string& secret) {
    std::lock_guard g(lock_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return KeychainUpdate::missing;
    it->second = secret;
    return KeychainUpdate::updated;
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

// The map is ordered by service, then account, so the accounts come out sorted.
std::vector<std::string> MemoryKeychain::accounts(const std::string& service) {
    std::lock_guard g(lock_);
    std::vector<std::string> out;
    for (auto& [k, v] : items_)
        if (k.first == service) out.push_back(k.second);
    return out;
}

}  // namespace orlen
