#pragma once
// Keyring items addressed by their attributes, answering in the keychain's
// status numbers, for stores that need more than the (service, account) pairs
// of Keychain: an item may also carry "group" (an access group), "sync"
// ("true" or "false": whether it travels to the user's other devices) and
// "home" ("dp" for the data-protection store, "login" for the login one).
//
// SecretKeychainItems keeps them in the user's default Secret Service
// collection, with the schema SecretKeychain uses ("com.marivone.orlen.Secret"),
// so a (service, account) item of either store is the same item. The Secret
// Service keeps no per-program access list: any program of the session can
// read these items. MemoryKeychainItems is its twin for test instances and
// tests.
//
// Statuses: 0 success; -25300 no such item; -25299 an item with exactly the
// same identifying attributes exists; -25308 the collection is locked and the
// call may not ask the user; -25291 no Secret Service; -26275 the item's data
// could not be handed over; -26276 any other failure of the keyring.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SecretService SecretService;

namespace orlen {

namespace KeychainStatus {
constexpr int success = 0;
constexpr int itemNotFound = -25300;
constexpr int duplicateItem = -25299;
constexpr int interactionNotAllowed = -25308;
constexpr int notAvailable = -25291;
constexpr int decode = -26275;
constexpr int internalComponent = -26276;
}  // namespace KeychainStatus

// Which items a call means. A query names them by their attributes; an add
// gives the new item exactly these attributes.
struct KeychainQuery {
    enum class Sync { no, yes, any };

    std::string service{};
    // None matches any account (an add needs one).
    std::optional<std::string> account{};
    std::optional<std::string> group{};
    // `any` leaves "sync" out: a search then meets both kinds, an add stores
    // an item without the attribute.
    Sync sync = Sync::any;
    std::optional<std::string> home{};
    // A read may ask the user to unlock the collection; otherwise a locked
    // collection answers -25308 at once.
    bool interactive = false;
    // The name an add gives the new item, which people see in a keyring
    // manager; none gives "Orlen Player: <service> (<account>)". Not an
    // attribute: searches never look at it.
    std::optional<std::string> label{};

    // The attributes as stored: name to value, "sync" as "true"/"false".
    std::map<std::string, std::string> attributes() const;
};

class KeychainItems {
public:
    struct Found {
        int status = KeychainStatus::itemNotFound;
        // The newest matching item's data when status is 0.
        std::string data;
    };

    virtual ~KeychainItems() = default;
    // The newest item matching the query: 0 with its data, or -25300.
    virtual Found copyMatching(const KeychainQuery& query) = 0;
    // What copyMatching answers for each query, in order. A store that can
    // ask for several items at once does; the others read them one by one.
    virtual std::vector<Found> copyEach(const std::vector<KeychainQuery>& queries);
    // Stores a new item; -25299 when one with the same attributes exists.
    virtual int add(const KeychainQuery& item, const std::string& data) = 0;
    // Replaces the data of every matching item; -25300 when none matches.
    virtual int update(const KeychainQuery& query, const std::string& data) = 0;
    // Deletes every matching item: 0, or -25300 when none matched.
    virtual int remove(const KeychainQuery& query) = 0;
    // Whether items stored with "sync" "true" reach the user's other
    // computers. No desktop keyring does: they stay on this one.
    virtual bool carriesAcrossDevices() const { return false; }
};

class SecretKeychainItems final : public KeychainItems {
public:
    // `collection`: an alias or a collection's object path, as SecretKeychain.
    explicit SecretKeychainItems(std::string collection = "default");
    ~SecretKeychainItems() override;
    SecretKeychainItems(const SecretKeychainItems&) = delete;
    SecretKeychainItems& operator=(const SecretKeychainItems&) = delete;

    Found copyMatching(const KeychainQuery& query) override;
    // The searches go out together and the secrets come back in one call, so
    // several reads cost about what one does.
    std::vector<Found> copyEach(const std::vector<KeychainQuery>& queries) override;
    int add(const KeychainQuery& item, const std::string& data) override;
    int update(const KeychainQuery& query, const std::string& data) override;
    int remove(const KeychainQuery& query) override;

private:
    struct ServiceUnref {
        void operator()(SecretService* service) const;
    };
    SecretService* connect(int& status);
    // The object path of the collection, the alias read once per connection;
    // empty with `status` set when there is none.
    std::string collectionPath(SecretService* connection, int& status);
    // Drops the connection and what was read through it.
    void forget();
    // `status`, after forgetting the connection when the service is gone.
    int failedWith(int status);
    // copyMatching, the lock held.
    Found copyOne(const KeychainQuery& query);

    const std::string collection_;
    std::string collectionPath_;
    std::mutex lock_;
    std::unique_ptr<SecretService, ServiceUnref> service_;
};

// Items in memory. Twins made with device() share one account: items stored
// with "sync" "true" reach every twin while carryAcrossDevices is on (as a
// keyring that synchronises would carry them), the rest stay on their device.
class MemoryKeychainItems final : public KeychainItems {
public:
    MemoryKeychainItems();
    // Another device of the same account, starting empty.
    std::unique_ptr<MemoryKeychainItems> device() const;

    // Whether synchronised items travel between this account's devices.
    void setCarriesAcrossDevices(bool carries);
    bool carriesAcrossDevices() const override;
    // A locked store answers -25308 to every call that is not interactive.
    void setLocked(bool locked);

    Found copyMatching(const KeychainQuery& query) override;
    int add(const KeychainQuery& item, const std::string& data) override;
    int update(const KeychainQuery& query, const std::string& data) override;
    int remove(const KeychainQuery& query) override;

private:
    struct Item {
        std::map<std::string, std::string> attributes;
        std::string data;
        unsigned long stamp = 0;
    };
    struct Account;
    explicit MemoryKeychainItems(std::shared_ptr<Account> account);
    // The items this device sees, under the account's lock.
    std::vector<Item*> visible(const std::map<std::string, std::string>& match);

    std::shared_ptr<Account> account_;
    std::vector<Item> local_;
    bool locked_ = false;  // under the account's lock
};

}  // namespace orlen
