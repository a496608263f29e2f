#include "Platform/SecretKeychain.hpp"

#include <algorithm>
#include <utility>

// Opening a collection by its object path is in the part of libsecret's API it
// marks as subject to change; the calls used here have been stable since 0.18.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "I18n/Utf8.hpp"
#include "Platform/Log.hpp"
#include "Platform/SecretHandles.hpp"

namespace orlen {

namespace {

using namespace secret;

constexpr const char* kLocked = "the keyring is locked";

// The keyring keeps C strings: valid UTF-8 without a NUL byte.
bool isText(const std::string& text) { return unicode::isValidUTF8Text(text); }

// The attributes of a pair (or of a whole service when `account` is null). The
// table borrows the strings, which outlive it.
Table attributes(const std::string& service, const std::string* account) {
    Table table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    if (account) g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account->c_str()));
    return table;
}

std::string label(const std::string& service, const std::string& account) {
    return "Orlen Player: " + service + " (" + account + ")";
}

// The collection `name` names (an alias or an object path), unlocked; null with
// `error` set otherwise. A fresh proxy each time, so its Locked property is read
// from the service now rather than remembered from an earlier call.
Object<SecretCollection> openCollection(SecretService* service, const std::string& name, std::string& error) {
    Error e;
    Object<SecretCollection> collection;
    if (name.starts_with('/')) {
        collection.reset(
            secret_collection_new_for_dbus_path_sync(service, name.c_str(), SECRET_COLLECTION_NONE, nullptr, e.out()));
    } else {
        collection.reset(secret_collection_for_alias_sync(service, name.c_str(), SECRET_COLLECTION_NONE, nullptr, e.out()));
    }
    if (e) {
        error = "the keyring could not open its collection: " + e.message();
        return nullptr;
    }
    if (!collection) {
        error = name == SecretKeychain::kDefaultCollection ? std::string("the keyring has no default collection")
                                                           : "the keyring has no collection called '" + name + "'";
        return nullptr;
    }
    if (secret_collection_get_locked(collection.get())) {
        error = kLocked;
        return nullptr;
    }
    return collection;
}

Items search(SecretCollection* collection, GHashTable* match, SecretSearchFlags flags, std::string& error) {
    Error e;
    Items items(secret_collection_search_sync(collection, &secret::anyItemSchema(), match, flags, nullptr, e.out()));
    if (e) {
        error = e.locked() ? std::string(kLocked) : "the keyring could not be read: " + e.message();
        return nullptr;
    }
    return items;
}

}  // namespace

void SecretKeychain::ServiceUnref::operator()(SecretService* service) const { g_object_unref(service); }

SecretKeychain::SecretKeychain(std::string collection) : collection_(std::move(collection)) {}

SecretKeychain::~SecretKeychain() = default;

std::string SecretKeychain::lastError() const {
    std::lock_guard g(lock_);
    return lastError_;
}

SecretService* SecretKeychain::connect(std::string& error) {
    if (service_) return service_.get();
    // A connection of this store's own (not libsecret's shared one), which
    // never loads and caches the collections.
    Error e;
    service_.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, e.out()));
    if (!service_) error = "the keyring is not available: " + e.message();
    return service_.get();
}

void SecretKeychain::fail(const char* action, const std::string& service, const std::string* account,
                          std::string error, bool keepConnection) {
    // The next call connects anew, in case the service went away or restarted.
    if (!keepConnection) service_.reset();
    std::string what = account ? service + " (" + *account + ")" : "the accounts of " + service;
    Log::line("Keychain: could not " + std::string(action) + " " + what + ": " + error);
    lastError_ = std::move(error);
}

std::optional<std::string> SecretKeychain::get(const std::string& service, const std::string& account) {
    std::lock_guard g(lock_);
    KeychainLookup found = readLocked(service, account, false);
    if (found.status != KeychainLookup::Status::found) return std::nullopt;
    return std::move(found.secret);
}

KeychainLookup SecretKeychain::lookup(const std::string& service, const std::string& account) {
    std::lock_guard g(lock_);
    return readLocked(service, account, true);
}

KeychainLookup SecretKeychain::readLocked(const std::string& service, const std::string& account,
                                          bool lockedIsMissing) {
    KeychainLookup out;
    auto failed = [&](std::string error, bool keepConnection) {
        if (lockedIsMissing && error == kLocked) {
            // Reading never unlocks: what is locked away is not there for us.
            if (!keepConnection) service_.reset();
            out.status = KeychainLookup::Status::missing;
            return out;
        }
        out.status = KeychainLookup::Status::failed;
        out.error = error;
        fail("read", service, &account, std::move(error), keepConnection);
        return out;
    };
    lastError_.clear();
    if (!isText(service) || !isText(account)) return failed("the service or account name is not UTF-8 text", true);
    std::string error;
    SecretService* connection = connect(error);
    Object<SecretCollection> collection = connection ? openCollection(connection, collection_, error) : nullptr;
    Table match = attributes(service, &account);
    Items items = collection ? search(collection.get(), match.get(),
                                      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), error)
                             : nullptr;
    if (!error.empty()) return failed(std::move(error), false);
    // Should another program have left more than one item for the pair, the
    // newest one answers.
    SecretItem* newest = nullptr;
    bool sawLocked = false;
    for (GList* l = items.get(); l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        if (!newest || secret_item_get_modified(item) > secret_item_get_modified(newest)) newest = item;
    }
    if (!newest) {
        if (sawLocked) return failed(kLocked, false);
        return out;
    }
    Value value(secret_item_get_secret(newest));
    if (!value) return failed("the keyring did not hand over the secret", false);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    out.status = KeychainLookup::Status::found;
    out.secret.assign(bytes, length);
    return out;
}

bool SecretKeychain::set(const std::string& service, const std::string& account, const std::string& secret) {
    return setLabelled(service, account, secret, label(service, account));
}

bool SecretKeychain::setLabelled(const std::string& service, const std::string& account, const std::string& secret,
                                 const std::string& itemLabel) {
    std::lock_guard g(lock_);
    lastError_.clear();
    if (!isText(service) || !isText(account)) {
        fail("store", service, &account, "the service or account name is not UTF-8 text", true);
        return false;
    }
    if (!isText(secret)) {
        fail("store", service, &account, "the secret is not UTF-8 text, and the keyring keeps text only", true);
        return false;
    }
    std::string error;
    SecretService* connection = connect(error);
    Object<SecretCollection> collection = connection ? openCollection(connection, collection_, error) : nullptr;
    if (!collection) {
        fail("store", service, &account, std::move(error), false);
        return false;
    }
    Table match = attributes(service, &account);
    Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    Error e;
    Object<SecretItem> stored(secret_item_create_sync(collection.get(), &secret::itemSchema(), match.get(),
                                                      itemLabel.c_str(), value.get(),
                                                      SECRET_ITEM_CREATE_REPLACE, nullptr, e.out()));
    if (!stored) {
        fail("store", service, &account,
             e.locked() ? std::string(kLocked) : "the keyring did not store the secret: " + e.message(), false);
        return false;
    }
    // The replace keeps one item per pair, but items another program (or an
    // earlier store) left beside it would go on answering: they go.
    Items all = search(collection.get(), match.get(), SECRET_SEARCH_ALL, error);
    for (GList* l = all.get(); l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (g_strcmp0(secret::objectPath(item), secret::objectPath(stored.get())) == 0) continue;
        Error d;
        if (!secret_item_delete_sync(item, nullptr, d.out()))
            Log::line("Keychain: an older copy of " + service + " (" + account + ") stays: " + d.message());
    }
    if (!error.empty()) Log::line("Keychain: could not look for older copies of " + service + " (" + account + "): " + error);
    return true;
}

KeychainUpdate SecretKeychain::update(const std::string& service, const std::string& account,
                                     const std::string& secret) {
    std::lock_guard g(lock_);
    lastError_.clear();
    if (!isText(service) || !isText(account)) {
        fail("update", service, &account, "the service or account name is not UTF-8 text", true);
        return KeychainUpdate::failed;
    }
    if (!isText(secret)) {
        fail("update", service, &account, "the secret is not UTF-8 text, and the keyring keeps text only", true);
        return KeychainUpdate::failed;
    }
    std::string error;
    SecretService* connection = connect(error);
    Object<SecretCollection> collection = connection ? openCollection(connection, collection_, error) : nullptr;
    Table match = attributes(service, &account);
    Items items = collection ? search(collection.get(), match.get(), SECRET_SEARCH_ALL, error) : nullptr;
    if (!error.empty()) {
        fail("update", service, &account, std::move(error), false);
        return KeychainUpdate::failed;
    }
    if (!items) return KeychainUpdate::missing;
    Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    for (GList* l = items.get(); l; l = l->next) {
        Error e;
        if (!secret_item_set_secret_sync(static_cast<SecretItem*>(l->data), value.get(), nullptr, e.out())) {
            fail("update", service, &account,
                 e.locked() ? std::string(kLocked) : "the keyring did not update the secret: " + e.message(), false);
            return KeychainUpdate::failed;
        }
    }
    return KeychainUpdate::updated;
}

bool SecretKeychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard g(lock_);
    return eraseLocked(service, account) == KeychainRemoval::removed;
}

KeychainRemoval SecretKeychain::erase(const std::string& service, const std::string& account) {
    std::lock_guard g(lock_);
    return eraseLocked(service, account);
}

KeychainRemoval SecretKeychain::eraseLocked(const std::string& service, const std::string& account) {
    lastError_.clear();
    if (!isText(service) || !isText(account)) {
        fail("remove", service, &account, "the service or account name is not UTF-8 text", true);
        return KeychainRemoval::failed;
    }
    std::string error;
    SecretService* connection = connect(error);
    Object<SecretCollection> collection = connection ? openCollection(connection, collection_, error) : nullptr;
    Table match = attributes(service, &account);
    Items items = collection ? search(collection.get(), match.get(), SECRET_SEARCH_ALL, error) : nullptr;
    if (!error.empty()) {
        fail("remove", service, &account, std::move(error), false);
        return KeychainRemoval::failed;
    }
    bool removed = false;
    for (GList* l = items.get(); l; l = l->next) {
        Error e;
        if (secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, e.out())) {
            removed = true;
        } else {
            fail("remove", service, &account,
                 e.locked() ? std::string(kLocked) : "the keyring did not remove the secret: " + e.message(), false);
            return KeychainRemoval::failed;
        }
    }
    return removed ? KeychainRemoval::removed : KeychainRemoval::missing;
}

std::vector<std::string> SecretKeychain::accounts(const std::string& service) {
    std::lock_guard g(lock_);
    lastError_.clear();
    if (!isText(service)) {
        fail("list", service, nullptr, "the service name is not UTF-8 text", true);
        return {};
    }
    std::string error;
    SecretService* connection = connect(error);
    Object<SecretCollection> collection = connection ? openCollection(connection, collection_, error) : nullptr;
    Table match = attributes(service, nullptr);
    Items items = collection ? search(collection.get(), match.get(), SECRET_SEARCH_ALL, error) : nullptr;
    if (!error.empty()) {
        fail("list", service, nullptr, std::move(error), false);
        return {};
    }
    std::vector<std::string> out;
    for (GList* l = items.get(); l; l = l->next) {
        Table found(secret_item_get_attributes(static_cast<SecretItem*>(l->data)));
        if (!found) continue;
        if (auto* account = static_cast<const char*>(g_hash_table_lookup(found.get(), "account"))) out.emplace_back(account);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace orlen
