/*
 * Keeps secrets as items found by their attributes, once in the desktop's Secret Service through
 * libsecret and once in memory, with the same status codes for both. A query becomes an attribute
 * map that serves as the search filter and, when adding, as the new item's attributes. The
 * libsecret store holds its mutex for a whole call, reuses one connection, and drops it when the
 * service proves unavailable so that a later call connects anew. Its reads work on object paths,
 * while its writes go through an unlocked collection and item objects. The in-memory store
 * searches a device's own list plus, while carrying is on, a list shared through the account,
 * whose mutex guards both.
 */
#include "Platform/KeychainItems.hpp"

#include <utility>

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "Platform/SecretHandles.hpp"

namespace orlen {

// An unset field is left out, so as a filter it accepts any value. For example, service "a" with
// Sync::yes and nothing else gives {service: a, sync: true}, which matches that service's
// synchronised items of every account. An item added with Sync::any is stored without a "sync"
// attribute.
std::map<std::string, std::string> KeychainQuery::attributes() const {
    std::map<std::string, std::string> out{{"service", service}};
    if (account) out["account"] = *account;
    if (group) out["group"] = *group;
    if (sync != Sync::any) out["sync"] = sync == Sync::yes ? "true" : "false";
    if (home) out["home"] = *home;
    return out;
}

namespace {

using namespace secret;

// g_strfreev frees the strings as well as the array, so pointers taken out of a list are valid
// only while its PathList lives.
struct PathsFree {
    void operator()(gchar** paths) const { g_strfreev(paths); }
};
using PathList = std::unique_ptr<gchar*, PathsFree>;

// The schema's own marker, which libsecret adds to every item it makes.
constexpr const char* kSchemaAttribute = "xdg:schema";

// A table borrowing the map's strings, which outlive it.
Table itemMatch(const std::map<std::string, std::string>& attributes) {
    // The table is made without key or value destructors, so freeing it leaves the strings alone.
    // Passing a temporary map here would leave it with dangling pointers.
    Table table(g_hash_table_new(g_str_hash, g_str_equal));
    for (auto& [name, value] : attributes)
        g_hash_table_insert(table.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    return table;
}

// An item's attributes, without the schema's marker.
std::map<std::string, std::string> storedAttributes(SecretItem* item) {
    // add() compares this map for equality with a query's attributes, which never contain the
    // marker; leaving it in would hide every duplicate.
    std::map<std::string, std::string> out;
    Table found(secret_item_get_attributes(item));
    if (!found) return out;
    GHashTableIter it;
    gpointer name = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, found.get());
    while (g_hash_table_iter_next(&it, &name, &value))
        if (g_strcmp0(static_cast<const char*>(name), kSchemaAttribute) != 0)
            out.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
    return out;
}

// The status of a failed call to the Secret Service.
int statusOfError(const Error& e) {
    // The locked case is tested first because asking the user may cure it. Errors of the D-Bus or
    // I/O domains mean the service could not be reached, and callers use notAvailable as the sign
    // to drop the connection. All the rest, a missing error included, becomes internalComponent.
    if (e.locked()) return KeychainStatus::interactionNotAllowed;
    const GError* error = e.get();
    if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)) return KeychainStatus::notAvailable;
    return KeychainStatus::internalComponent;
}

// The collection, unlocked (asking the user only when `interactive`), or a
// status. A fresh proxy each time, so its Locked property is read now.
Object<SecretCollection> itemsCollection(SecretService* service, const std::string& name, bool interactive,
                                         int& status) {
    Error e;
    Object<SecretCollection> collection;
    // A leading slash marks a D-Bus object path; other names are aliases such as "default".
    if (name.starts_with('/'))
        collection.reset(
            secret_collection_new_for_dbus_path_sync(service, name.c_str(), SECRET_COLLECTION_NONE, nullptr, e.out()));
    else
        collection.reset(secret_collection_for_alias_sync(service, name.c_str(), SECRET_COLLECTION_NONE, nullptr, e.out()));
    if (e || !collection) {
        // An alias that points to no collection gives null without an error, which counts as
        // itemNotFound.
        status = e ? statusOfError(e) : KeychainStatus::itemNotFound;
        return nullptr;
    }
    if (secret_collection_get_locked(collection.get())) {
        if (!interactive) {
            status = KeychainStatus::interactionNotAllowed;
            return nullptr;
        }
        // The list only borrows the collection; g_list_free below frees the list cell and not the
        // object.
        GList* objects = g_list_append(nullptr, collection.get());
        Error u;
        gint unlocked = secret_service_unlock_sync(service, objects, nullptr, nullptr, u.out());
        g_list_free(objects);
        // The call returns how many objects it unlocked. Zero without an error, as after a
        // dismissed prompt, is reported as interactionNotAllowed.
        if (unlocked < 1) {
            status = u ? statusOfError(u) : KeychainStatus::interactionNotAllowed;
            return nullptr;
        }
    }
    status = KeychainStatus::success;
    return collection;
}

Items searchItems(SecretCollection* collection, const std::map<std::string, std::string>& attributes,
                  SecretSearchFlags flags, int& status) {
    // Finding nothing is a success with an empty list here, since add() needs that answer;
    // matchingItems() turns it into itemNotFound. SECRET_SEARCH_ALL is always added because
    // libsecret would otherwise return just one match.
    Table match = itemMatch(attributes);
    Error e;
    Items items(secret_collection_search_sync(collection, &secret::anyItemSchema(), match.get(),
                                              static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), nullptr,
                                              e.out()));
    status = e ? statusOfError(e) : KeychainStatus::success;
    return items;
}

// The collection's items that match; `status` 0, or why there are none.
Items matchingItems(SecretService* connection, const std::string& collectionName, const KeychainQuery& query,
                    int& status) {
    // The status is already set when no collection comes back. With `interactive` this step may
    // prompt the user, before any search is made.
    auto collection = itemsCollection(connection, collectionName, query.interactive, status);
    if (!collection) return nullptr;
    Items items = searchItems(collection.get(), query.attributes(), SECRET_SEARCH_NONE, status);
    if (status == KeychainStatus::success && !items) status = KeychainStatus::itemNotFound;
    return items;
}

// One search of several sent together: its attributes (which the match
// table borrows) and, once `done`, the paths it found or its error.
struct PathSearch {
    // A pending call holds this object's address and the table points into `attributes`, so
    // neither may move or go away before `done`. The table is declared after the map and is
    // therefore destroyed before it.
    std::map<std::string, std::string> attributes;
    Table match;
    PathList unlocked, locked;
    Error error;
    bool done = false;
};

void pathSearchDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* search = static_cast<PathSearch*>(data);
    // Both start as null, so a failed search leaves empty lists beside its error. `done` is set in
    // either case, or the wait for the whole batch would never end.
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    secret_service_search_for_dbus_paths_finish(SECRET_SERVICE(source), result, &unlocked, &locked,
                                                search->error.out());
    search->unlocked.reset(unlocked);
    search->locked.reset(locked);
    search->done = true;
}

// A main context of the calling thread's own while it lasts: the answers of
// calls made meanwhile arrive here, and nothing else of the thread runs
// while they are awaited, as with a synchronous call.
class OwnContext {
public:
    // GIO delivers an asynchronous answer to the context that was the thread's default when the
    // call began, so this object must exist before the calls are sent.
    OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    // The context must be popped on the thread that pushed it, so the object has to be destroyed
    // where it was made.
    ~OwnContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;
    // TRUE makes each turn sleep until something arrives, so the loop does not spin. The condition
    // is tested first: with nothing to wait for, it returns without blocking.
    template <class Done>
    void runUntil(Done done) {
        while (!done()) g_main_context_iteration(context_, TRUE);
    }

private:
    GMainContext* context_;
};

// The label is not among the attributes, so no search depends on it. A service "mail" without an
// account yields a text ending in "mail ()".
std::string itemLabel(const KeychainQuery& item) {
    if (item.label) return *item.label;
    return "Orlen Player: " + item.service + " (" + item.account.value_or("") + ")";
}

}  // namespace

void SecretKeychainItems::ServiceUnref::operator()(SecretService* service) const { g_object_unref(service); }

SecretKeychainItems::SecretKeychainItems(std::string collection) : collection_(std::move(collection)) {}

SecretKeychainItems::~SecretKeychainItems() = default;

// The caller must hold lock_, and the returned pointer is borrowed: it is dead after forget(). A
// failed attempt leaves service_ empty, so the next call tries again. The session that secrets are
// transferred through is opened here along with the connection.
SecretService* SecretKeychainItems::connect(int& status) {
    if (!service_) {
        Error e;
        service_.reset(
            secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, e.out()));
    }
    status = service_ ? KeychainStatus::success : KeychainStatus::notAvailable;
    return service_.get();
}

// A read makes the two calls a plain password lookup makes (the search by
// attributes, then the secret of the one item found) and keeps to the store's
// collection by the items' object paths; only several matches cost a look at
// each item's modification time.
KeychainItems::Found SecretKeychainItems::copyMatching(const KeychainQuery& query) {
    // copyOne() does no locking itself, which lets copyEach() call it while already holding the
    // lock.
    std::lock_guard g(lock_);
    return copyOne(query);
}

KeychainItems::Found SecretKeychainItems::copyOne(const KeychainQuery& query) {
    Found out;
    SecretService* connection = connect(out.status);
    if (!connection) return out;
    std::string prefix = collectionPath(connection, out.status);
    if (prefix.empty()) return out;
    // The slash makes the comparison end at a whole path element: without it, a collection ending
    // in "/login" would also take in items under "/login2/".
    prefix += '/';
    auto attributes = query.attributes();
    Table match = itemMatch(attributes);
    gchar** unlockedPaths = nullptr;
    gchar** lockedPaths = nullptr;
    Error e;
    // This search covers every collection of the service, which is why the paths are filtered by
    // prefix afterwards.
    if (!secret_service_search_for_dbus_paths_sync(connection, &secret::anyItemSchema(), match.get(), nullptr,
                                                   &unlockedPaths, &lockedPaths, e.out())) {
        out.status = statusOfError(e);
        // forget() invalidates `connection`, so the function must return without using it again.
        if (out.status == KeychainStatus::notAvailable) forget();
        return out;
    }
    PathList unlocked(unlockedPaths), locked(lockedPaths);
    // The kept pointers still belong to the list they came from, so `unlocked`, `locked` and
    // `opened` must outlive the fetch of the secret.
    auto inCollection = [&](gchar** paths) {
        std::vector<const gchar*> kept;
        for (gchar** p = paths; p && *p; ++p)
            if (std::string_view(*p).starts_with(prefix)) kept.push_back(*p);
        return kept;
    };
    std::vector<const gchar*> found = inCollection(unlocked.get());
    PathList opened;
    // Locked items matter only when the collection has no unlocked match, so an available secret
    // never causes a prompt.
    if (found.empty()) {
        std::vector<const gchar*> shut = inCollection(locked.get());
        if (shut.empty()) {
            out.status = KeychainStatus::itemNotFound;
            return out;
        }
        if (!query.interactive) {
            out.status = KeychainStatus::interactionNotAllowed;
            return out;
        }
        // libsecret reads the array up to a null entry, so the terminator is required.
        shut.push_back(nullptr);
        gchar** openedPaths = nullptr;
        Error u;
        secret_service_unlock_dbus_paths_sync(connection, shut.data(), nullptr, &openedPaths, u.out());
        opened.reset(openedPaths);
        // What was really opened decides the outcome, not the call's return value. The prefix
        // filter is applied again to the opened paths.
        found = inCollection(opened.get());
        if (found.empty()) {
            out.status = u ? statusOfError(u) : KeychainStatus::interactionNotAllowed;
            return out;
        }
    }
    // This stays the choice when there is a single match, or when none of several items can be
    // loaded for its time.
    const gchar* newest = found.front();
    if (found.size() > 1) {
        guint64 newestModified = 0;
        for (const gchar* path : found) {
            Error ie;
            Object<SecretItem> item(secret_item_new_for_dbus_path_sync(connection, path, SECRET_ITEM_NONE, nullptr, ie.out()));
            if (!item) continue;
            guint64 modified = secret_item_get_modified(item.get());
            // On equal times the later path wins: modification times 5, 9 and 9 select the third
            // item.
            if (modified >= newestModified) {
                newestModified = modified;
                newest = path;
            }
        }
    }
    Error ve;
    Value value(secret_service_get_secret_for_dbus_path_sync(connection, newest, nullptr, ve.out()));
    if (!value) {
        // Only a locked item is told apart here; any other reason for getting no secret is
        // reported as decode.
        out.status = ve && ve.locked() ? KeychainStatus::interactionNotAllowed : KeychainStatus::decode;
        return out;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The explicit length keeps null bytes inside the secret.
    out.data.assign(bytes, length);
    out.status = KeychainStatus::success;
    return out;
}

// All searches are sent before any is awaited, and the single matches then share one request for
// their secrets, so the usual batch costs about two round trips however many queries it has.
// Answers stand at the index of their query.
std::vector<KeychainItems::Found> SecretKeychainItems::copyEach(const std::vector<KeychainQuery>& queries) {
    std::lock_guard g(lock_);
    std::vector<Found> out(queries.size());
    int status = KeychainStatus::success;
    SecretService* connection = connect(status);
    std::string prefix = connection ? collectionPath(connection, status) : std::string();
    // Either connecting or finding the collection failed, and each query gets that same status.
    if (prefix.empty()) {
        for (Found& found : out) found.status = status;
        return out;
    }
    prefix += '/';

    // Sized once and never grown, because each pending callback holds the address of its element.
    std::vector<PathSearch> searches(queries.size());
    {
        OwnContext context;
        for (std::size_t i = 0; i < queries.size(); ++i) {
            searches[i].attributes = queries[i].attributes();
            searches[i].match = itemMatch(searches[i].attributes);
            secret_service_search_for_dbus_paths(connection, &secret::anyItemSchema(), searches[i].match.get(),
                                                 nullptr, pathSearchDone, &searches[i]);
        }
        // A failed search counts as done too. Leaving before all have answered would let late
        // callbacks write into destroyed elements. The private context ends with this block,
        // before the synchronous calls below.
        context.runUntil([&] {
            for (const PathSearch& search : searches)
                if (!search.done) return false;
            return true;
        });
    }

    // Counts the paths inside the collection and returns the first, or null; the pointer is
    // borrowed from the search's list.
    auto firstInCollection = [&](gchar** paths, std::size_t& count) {
        const gchar* first = nullptr;
        count = 0;
        for (gchar** p = paths; p && *p; ++p)
            if (std::string_view(*p).starts_with(prefix)) {
                if (!first) first = *p;
                ++count;
            }
        return first;
    };
    // The one item each query found; the queries that need more than one
    // look (several matches, or locked items the call may unlock) are read
    // again on their own.
    std::vector<const gchar*> chosen(queries.size(), nullptr);
    std::vector<bool> alone(queries.size(), false);
    bool lost = false;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        PathSearch& search = searches[i];
        if (search.error) {
            out[i].status = statusOfError(search.error);
            // The loss is only noted here, since `connection` is still needed for the secrets of
            // the other queries; forget() follows after that.
            lost = lost || out[i].status == KeychainStatus::notAvailable;
            continue;
        }
        // One open match is taken even beside locked ones. Open 2 goes to a read of its own to
        // find the newest, and so does open 0 with shut 1 if the query is interactive. Without
        // `interactive`, open 0 with shut 1 gives interactionNotAllowed, and 0 with 0 gives
        // itemNotFound.
        std::size_t open = 0, shut = 0;
        const gchar* first = firstInCollection(search.unlocked.get(), open);
        firstInCollection(search.locked.get(), shut);
        if (open == 1)
            chosen[i] = first;
        else if (open > 1 || (shut > 0 && queries[i].interactive))
            alone[i] = true;
        else
            out[i].status = shut > 0 ? KeychainStatus::interactionNotAllowed : KeychainStatus::itemNotFound;
    }

    std::vector<const gchar*> paths;
    for (const gchar* path : chosen)
        if (path) paths.push_back(path);
    if (!paths.empty()) {
        paths.push_back(nullptr);
        Error e;
        Table secrets(secret_service_get_secrets_for_dbus_paths_sync(connection, paths.data(), nullptr, e.out()));
        for (std::size_t i = 0; i < queries.size(); ++i) {
            if (!chosen[i]) continue;
            // The table is keyed by path and owns the values, so they are copied out below. If the
            // whole request failed there is no table, and every chosen item is read on its own.
            auto* value = secrets ? static_cast<SecretValue*>(g_hash_table_lookup(secrets.get(), chosen[i])) : nullptr;
            if (!value) {
                // Whatever kept this secret back is told by a read of its own.
                alone[i] = true;
                continue;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            out[i].data.assign(bytes, length);
            out[i].status = KeychainStatus::success;
        }
    }
    // Must come before the single reads, so that they connect anew instead of using the lost
    // connection.
    if (lost) forget();
    for (std::size_t i = 0; i < queries.size(); ++i)
        if (alone[i]) out[i] = copyOne(queries[i]);
    return out;
}

// Returns an empty string on failure, with the reason in `status`. An alias is resolved once and
// its path kept until forget(). A failure may have called forget(), so after an empty result the
// caller must not touch `connection`.
std::string SecretKeychainItems::collectionPath(SecretService* connection, int& status) {
    if (collection_.starts_with('/')) return collection_;
    if (!collectionPath_.empty()) return collectionPath_;
    Error e;
    gchar* path = secret_service_read_alias_dbus_path_sync(connection, collection_.c_str(), nullptr, e.out());
    if (!path) {
        // Null without an error means that the alias names no collection.
        status = e ? statusOfError(e) : KeychainStatus::itemNotFound;
        if (status == KeychainStatus::notAvailable) forget();
        return {};
    }
    collectionPath_ = path;
    g_free(path);
    return collectionPath_;
}

// The path goes together with the connection, since a restarted service may give the alias another
// collection. Pointers obtained from connect() are invalid afterwards.
void SecretKeychainItems::forget() {
    service_.reset();
    collectionPath_.clear();
}

int SecretKeychainItems::failedWith(int status) {
    // The next call connects anew, in case the service went away or restarted.
    if (status == KeychainStatus::notAvailable) forget();
    return status;
}

int SecretKeychainItems::add(const KeychainQuery& item, const std::string& data) {
    std::lock_guard g(lock_);
    int status = 0;
    SecretService* connection = connect(status);
    if (!connection) return status;
    auto collection = itemsCollection(connection, collection_, item.interactive, status);
    if (!collection) return failedWith(status);
    auto attributes = item.attributes();
    // libsecret would replace an item of the same attributes without a word:
    // the keychain refuses the add instead.
    Items same = searchItems(collection.get(), attributes, SECRET_SEARCH_NONE, status);
    if (status != KeychainStatus::success) return status;
    // The search also returns items with more attributes than asked for, so only an exact match is
    // a duplicate. Adding {service: a} is not refused because of a stored {service: a, account:
    // b}.
    for (GList* l = same.get(); l; l = l->next)
        if (storedAttributes(static_cast<SecretItem*>(l->data)) == attributes) return KeychainStatus::duplicateItem;
    Table match = itemMatch(attributes);
    // Passing the size, rather than letting libsecret look for a terminator, stores null bytes
    // intact.
    Value value(secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
    Error e;
    Object<SecretItem> stored(secret_item_create_sync(collection.get(), &secret::itemSchema(), match.get(),
                                                      itemLabel(item).c_str(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                      nullptr, e.out()));
    if (!stored) return e ? statusOfError(e) : KeychainStatus::internalComponent;
    return KeychainStatus::success;
}

// Every match gets the new secret, so a query without an account changes all accounts of the
// service. Labels and attributes stay as they are.
int SecretKeychainItems::update(const KeychainQuery& query, const std::string& data) {
    std::lock_guard g(lock_);
    int status = 0;
    SecretService* connection = connect(status);
    if (!connection) return status;
    Items items = matchingItems(connection, collection_, query, status);
    if (status != KeychainStatus::success) return failedWith(status);
    Value value(secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
    // The first failure ends the loop; items already written keep the new secret.
    for (GList* l = items.get(); l; l = l->next) {
        Error e;
        if (!secret_item_set_secret_sync(static_cast<SecretItem*>(l->data), value.get(), nullptr, e.out()))
            return statusOfError(e);
    }
    return KeychainStatus::success;
}

// Deletes all matches, not just the newest. A failure partway returns its status and leaves the
// earlier deletions in effect.
int SecretKeychainItems::remove(const KeychainQuery& query) {
    std::lock_guard g(lock_);
    int status = 0;
    SecretService* connection = connect(status);
    if (!connection) return status;
    Items items = matchingItems(connection, collection_, query, status);
    if (status != KeychainStatus::success) return failedWith(status);
    for (GList* l = items.get(); l; l = l->next) {
        Error e;
        if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, e.out())) return statusOfError(e);
    }
    return KeychainStatus::success;
}

// The items of one account: those that travel, and whether they do now.
struct MemoryKeychainItems::Account {
    // Guards the shared list and also the local_ and locked_ of every device on this account.
    std::mutex lock;
    bool carries = false;
    std::vector<Item> travelling;
    // One counter for all devices, so stamps of local and travelling items can be compared and no
    // two are equal.
    unsigned long stamps = 0;
};

namespace {

// True when the item has every attribute asked for with the same value; extra attributes do not
// matter, and an empty match fits every item.
bool matchesItem(const std::map<std::string, std::string>& stored, const std::map<std::string, std::string>& match) {
    for (auto& [name, value] : match) {
        auto it = stored.find(name);
        if (it == stored.end() || it->second != value) return false;
    }
    return true;
}

bool travels(const std::map<std::string, std::string>& attributes) {
    auto it = attributes.find("sync");
    return it != attributes.end() && it->second == "true";
}

}  // namespace

MemoryKeychainItems::MemoryKeychainItems() : MemoryKeychainItems(std::make_shared<Account>()) {}

MemoryKeychainItems::MemoryKeychainItems(std::shared_ptr<Account> account) : account_(std::move(account)) {}

// The new store shares the account, and with it the travelling items and the carrying switch, but
// none of this device's local items.
std::unique_ptr<MemoryKeychainItems> MemoryKeychainItems::device() const {
    return std::unique_ptr<MemoryKeychainItems>(new MemoryKeychainItems(account_));
}

void MemoryKeychainItems::setCarriesAcrossDevices(bool carries) {
    std::lock_guard g(account_->lock);
    // Switching off deletes nothing: the travelling items are merely out of reach until it is
    // switched on again.
    account_->carries = carries;
}

bool MemoryKeychainItems::carriesAcrossDevices() const {
    std::lock_guard g(account_->lock);
    return account_->carries;
}

void MemoryKeychainItems::setLocked(bool locked) {
    std::lock_guard g(account_->lock);
    // Affects this device alone, although the mutex is the account's.
    locked_ = locked;
}

// The caller must hold the account's lock. The pointers lead into the two vectors, so they are
// void once an item is added or erased.
std::vector<MemoryKeychainItems::Item*> MemoryKeychainItems::visible(const std::map<std::string, std::string>& match) {
    std::vector<Item*> out;
    for (auto& item : local_)
        if (matchesItem(item.attributes, match)) out.push_back(&item);
    if (account_->carries)
        for (auto& item : account_->travelling)
            if (matchesItem(item.attributes, match)) out.push_back(&item);
    return out;
}

// Default for stores without a faster batch: one read after another, in the order of the queries.
std::vector<KeychainItems::Found> KeychainItems::copyEach(const std::vector<KeychainQuery>& queries) {
    std::vector<Found> out;
    out.reserve(queries.size());
    for (const KeychainQuery& query : queries) out.push_back(copyMatching(query));
    return out;
}

KeychainItems::Found MemoryKeychainItems::copyMatching(const KeychainQuery& query) {
    std::lock_guard g(account_->lock);
    Found out;
    if (locked_ && !query.interactive) {
        out.status = KeychainStatus::interactionNotAllowed;
        return out;
    }
    // The highest stamp wins, meaning the item added or updated last.
    Item* newest = nullptr;
    for (Item* item : visible(query.attributes()))
        if (!newest || item->stamp > newest->stamp) newest = item;
    // Nothing matched, so Found goes back with its initial status.
    if (!newest) return out;
    out.status = KeychainStatus::success;
    out.data = newest->data;
    return out;
}

int MemoryKeychainItems::add(const KeychainQuery& item, const std::string& data) {
    std::lock_guard g(account_->lock);
    if (locked_ && !item.interactive) return KeychainStatus::interactionNotAllowed;
    auto attributes = item.attributes();
    // Only visible items can be duplicates: a travelling twin does not count while carrying is
    // off.
    for (Item* found : visible(attributes))
        if (found->attributes == attributes) return KeychainStatus::duplicateItem;
    Item made{attributes, data, ++account_->stamps};
    // A synchronised item made while nothing travels stays on this device.
    if (travels(attributes) && account_->carries) account_->travelling.push_back(std::move(made));
    else local_.push_back(std::move(made));
    return KeychainStatus::success;
}

int MemoryKeychainItems::update(const KeychainQuery& query, const std::string& data) {
    std::lock_guard g(account_->lock);
    if (locked_ && !query.interactive) return KeychainStatus::interactionNotAllowed;
    auto found = visible(query.attributes());
    if (found.empty()) return KeychainStatus::itemNotFound;
    // Each match takes a stamp of its own, so the last one in the list becomes the newest. A
    // travelling item changes for all devices of the account.
    for (Item* item : found) {
        item->data = data;
        item->stamp = ++account_->stamps;
    }
    return KeychainStatus::success;
}

int MemoryKeychainItems::remove(const KeychainQuery& query) {
    std::lock_guard g(account_->lock);
    if (locked_ && !query.interactive) return KeychainStatus::interactionNotAllowed;
    auto match = query.attributes();
    // Success is judged by the item count. Two local items and one travelling make 3; if one is
    // erased, 2 remain and the answer is success. While carrying is off, the shared list is
    // neither counted nor touched.
    auto before = local_.size() + (account_->carries ? account_->travelling.size() : 0);
    std::erase_if(local_, [&](const Item& item) { return matchesItem(item.attributes, match); });
    if (account_->carries)
        std::erase_if(account_->travelling, [&](const Item& item) { return matchesItem(item.attributes, match); });
    auto after = local_.size() + (account_->carries ? account_->travelling.size() : 0);
    return before == after ? KeychainStatus::itemNotFound : KeychainStatus::success;
}

}  // namespace orlen
