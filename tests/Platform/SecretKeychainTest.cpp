/*
 * Checks SecretKeychain and the types around it against a running Secret Service, with a second
 * view of the keyring taken straight through libsecret. A fixture gives each test a service name
 * of its own and clears it afterwards. The tests write through the store, then compare what the
 * store answers, what held() and labelsOf() read past it, and what LogLines caught. A derived
 * fixture adds a collection that can be locked. The case of no keyring runs in a child process on
 * a private bus, and fixture tests are skipped where the keyring cannot be used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// Encoding a secret for a raw D-Bus call is in libsecret's unstable part.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "Platform/Keychain.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SecretKeychain.hpp"
#include "support/Keyring.hpp"
#include "support/TestEnv.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

// The schema items must carry; the checks below read the keyring with it.
const SecretSchema& schema() {
    // Built once, on first use. The empty braces zero the whole attribute array, and the first
    // entry with a null name is what ends the list for libsecret.
    static const SecretSchema made = [] {
        SecretSchema s{};
        s.name = "com.marivone.orlen.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return made;
}

// Drops one GObject reference. unique_ptr does not call its deleter for a null pointer, so a
// failed call that returned null needs no check here.
struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

// Holds the GError of a libsecret call and frees it at scope end. GLib wants the slot null when a
// call starts, so one slot may serve several calls only while each of them succeeds.
struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error) g_error_free(error);
    }
    std::string message() const { return error ? error->message : ""; }
};

// Every log line while it lives.
class LogLines {
public:
    // The sink is a plain function pointer, so the lambda captures nothing and gets the object
    // back through self. The log keeps this address: the object must stay where it is until its
    // destructor runs.
    LogLines() {
        Log::setSink([](std::string_view line, void* self) { static_cast<LogLines*>(self)->lines.emplace_back(line); },
                     this);
    }
    // Takes the sink away instead of restoring an earlier one, so two of these must not overlap.
    ~LogLines() { Log::setSink(nullptr, nullptr); }
    bool anyContains(const std::string& part) const {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

using test::busCall;
using test::keyringUnusable;

// Returns a borrowed pointer that callers must not unref. On failure it is null and the test is
// already marked failed.
SecretService* sharedService() {
    ErrorSlot e;
    // libsecret keeps this one for the process; the reference is given back at once.
    Ref<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error));
    EXPECT_TRUE(service) << e.message();
    return service.get();
}

// What the keyring holds for a service, read past the store: one entry per item.
struct Held {
    std::string account, label, secret;
    // Memberwise equality lets a whole vector of entries be compared in one EXPECT_EQ; the
    // operator<< below makes a mismatch readable.
    bool operator==(const Held&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Held& h) {
    return os << "{" << h.account << ", " << h.label << ", " << h.secret << "}";
}

// Matches on the service attribute alone, so the items of all its accounts come back. Sorting by
// account makes the result independent of the order in which the keyring lists them.
std::vector<Held> held(const std::string& service) {
    std::vector<Held> out;
    GHashTable* match = secret_attributes_build(&schema(), "service", service.c_str(), nullptr);
    ErrorSlot e;
    // Without SECRET_SEARCH_ALL a search stops at one match, which would hide duplicates; without
    // SECRET_SEARCH_LOAD_SECRETS the items would arrive with no secret. Combining two C
    // enumerators gives an int in C++, hence the cast.
    GList* items = secret_service_search_sync(
        sharedService(), &schema(), match, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &e.error);
    g_hash_table_unref(match);
    EXPECT_EQ(e.error, nullptr) << e.message();
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        GHashTable* attrs = secret_item_get_attributes(item);
        gchar* label = secret_item_get_label(item);
        SecretValue* value = secret_item_get_secret(item);
        gsize length = 0;
        // An item whose secret was not loaded gives a null value: length stays 0 and the entry
        // gets an empty secret. Otherwise the explicit length keeps bytes that follow a NUL.
        const gchar* bytes = value ? secret_value_get(value, &length) : "";
        // The account, label and secret are copied into strings here, because the pointers belong
        // to the table, label and value released just below.
        out.push_back({static_cast<const char*>(g_hash_table_lookup(attrs, "account")), label ? label : "",
                       std::string(bytes, length)});
        if (value) secret_value_unref(value);
        g_free(label);
        g_hash_table_unref(attrs);
    }
    g_list_free_full(items, g_object_unref);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.account < b.account; });
    return out;
}

// Naming the service but no account removes the items of every account under it. The call also
// returns false when nothing matched, so only the error is checked and clearing an empty service
// passes.
void clear(const std::string& service) {
    ErrorSlot e;
    secret_password_clear_sync(&schema(), nullptr, &e.error, "service", service.c_str(), nullptr);
    EXPECT_EQ(e.error, nullptr) << e.message();
}

// Items of the test's own service in the default collection, gone at the end.
class SecretKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty reason means the keyring can be used. GTEST_SKIP in SetUp keeps the test body
        // from running, but TearDown still runs.
        std::string reason = keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        // The process id keeps parallel runs apart and the test name keeps tests apart: process
        // 4242 running TextComesBackByteForByte uses "orlen-test-4242-TextComesBackByteForByte".
        service = "orlen-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        clean = true;
    }
    void TearDown() override {
        if (clean) clear(service);
    }
    std::string service;
    // Set once SetUp has found the keyring usable; it stops TearDown from calling clear() on a
    // keyring that cannot answer.
    bool clean = false;
};

// Follows one pair through its whole life and checks lastError() beside each empty answer, since
// an absent item must leave it empty while a failure must not.
TEST_F(SecretKeychainTest, StoresReplacesListsAndRemoves) {
    SecretKeychain store;
    LogLines log;
    EXPECT_EQ(store.get(service, "tv"), std::nullopt);
    EXPECT_EQ(store.lastError(), "");

    ASSERT_TRUE(store.set(service, "tv", "first-pairing-key")) << store.lastError();
    EXPECT_EQ(store.get(service, "tv"), "first-pairing-key");
    ASSERT_TRUE(store.set(service, "tv", "second-pairing-key")) << store.lastError();
    EXPECT_EQ(store.get(service, "tv"), "second-pairing-key");
    // One item for the pair, labelled for a person, the secret nowhere but in it.
    EXPECT_EQ(held(service), (std::vector<Held>{{"tv", "Orlen Player: " + service + " (tv)", "second-pairing-key"}}));

    // "tv" was stored before "phone", yet the list is expected in alphabetical order. The second
    // service name merely extends the first, so a match by prefix would wrongly bring in "laptop".
    ASSERT_TRUE(store.set(service, "phone", "token")) << store.lastError();
    ASSERT_TRUE(store.set(service + "-other", "laptop", "elsewhere")) << store.lastError();
    EXPECT_EQ(store.accounts(service), (std::vector<std::string>{"phone", "tv"}));

    EXPECT_TRUE(store.remove(service, "tv"));
    EXPECT_EQ(store.get(service, "tv"), std::nullopt);
    EXPECT_EQ(store.lastError(), "");
    EXPECT_FALSE(store.remove(service, "tv"));  // nothing left to remove is no failure
    EXPECT_EQ(store.lastError(), "");
    EXPECT_EQ(store.accounts(service), (std::vector<std::string>{"phone"}));
    EXPECT_EQ(store.get(service + "-other", "laptop"), "elsewhere");
    // TearDown clears the exact name in service, so the longer name has to be cleared here.
    clear(service + "-other");

    // The message after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_FALSE(log.anyContains("pairing-key"));
}

// The keyring keeps text: whatever text goes in comes back byte for byte, from
// a second store too (so not from a cache of the first).
TEST_F(SecretKeychainTest, TextComesBackByteForByte) {
    // The empty secret must come back as an empty string, not as nullopt, and must count as an
    // item. The long case puts a multibyte character after 8192 single bytes, so a cut or a split
    // at a buffer's end would show.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"accents", "pässwörd ключ 鍵 🔑"},
        {"controls", std::string("line\nbreak\ttab\r\x01\x1b[0m\x7f")},
        {"spaces", "  leading and trailing  "},
        {"empty", ""},
        {"long", std::string(8192, 'k') + "é"},
        {"naïve ☂ account", "x"},
    };
    SecretKeychain writer, reader;
    for (auto& [account, secret] : cases) ASSERT_TRUE(writer.set(service, account, secret)) << account << writer.lastError();
    for (auto& [account, secret] : cases) EXPECT_EQ(reader.get(service, account), secret) << account;
    EXPECT_EQ(reader.accounts(service).size(), cases.size());
}

// Bytes that are not UTF-8 text would come back altered (or cut at a NUL): the
// store refuses them, says why, logs without them, and keeps the old secret.
TEST_F(SecretKeychainTest, NonTextIsRefusedAndTheOldSecretStays) {
    SecretKeychain store;
    ASSERT_TRUE(store.set(service, "tv", "kept"));
    // The explicit 12 counts "before", the NUL and "after" (6 + 1 + 5); without it the string
    // would end at the NUL and be valid text. In "cut" the last byte opens a two-byte sequence
    // that has no second byte.
    const std::vector<std::string> refused = {
        std::string("\xff\xfe\xfd\xfc"),
        std::string("before\0after", 12),
        std::string("cut \xc3"),
        std::string("surrogate \xed\xa0\x80"),
        std::string("overlong \xc0\xaf"),
    };
    LogLines log;
    for (auto& secret : refused) {
        EXPECT_FALSE(store.set(service, "tv", secret));
        EXPECT_NE(store.lastError().find("not UTF-8 text"), std::string::npos) << store.lastError();
    }
    // Checked before the bad account name is tried below, because that refusal is outside this
    // count: one line for each refused secret and none for the good store earlier.
    ASSERT_EQ(log.lines.size(), refused.size());
    for (auto& line : log.lines) EXPECT_NE(line.find("could not store " + service + " (tv)"), std::string::npos) << line;
    EXPECT_FALSE(log.anyContains("after"));
    EXPECT_FALSE(log.anyContains("surrogate"));
    EXPECT_EQ(store.get(service, "tv"), "kept");
    // A call that succeeds clears the error the refusals left behind.
    EXPECT_EQ(store.lastError(), "");
    // Account names fall under the same text rule as secrets.
    EXPECT_FALSE(store.set(service, std::string("bad \xff"), "x"));
    EXPECT_NE(store.lastError().find("not UTF-8"), std::string::npos) << store.lastError();
}

// Copies another program (or an older store) left for the same pair: the newest
// answers, and a store leaves exactly one.
TEST_F(SecretKeychainTest, ExtraCopiesOfAPairEndAsOne) {
    // This slot is reused by every call below. That works because each ASSERT leaves the test on
    // failure, so the slot is still null when the next call starts.
    ErrorSlot e;
    Ref<SecretCollection> collection(
        secret_collection_for_alias_sync(sharedService(), "default", SECRET_COLLECTION_NONE, nullptr, &e.error));
    ASSERT_TRUE(collection) << e.message();
    for (const char* secret : {"older", "newer"}) {
        GHashTable* match = secret_attributes_build(&schema(), "service", service.c_str(), "account", "tv", nullptr);
        // A length of -1 tells libsecret to measure the string up to its NUL.
        SecretValue* value = secret_value_new(secret, -1, "text/plain");
        // SECRET_ITEM_CREATE_NONE is what allows a second item with equal attributes; the replace
        // flag would overwrite the first and leave nothing to test.
        Ref<SecretItem> item(secret_item_create_sync(collection.get(), &schema(), match, "copy", value,
                                                     SECRET_ITEM_CREATE_NONE, nullptr, &e.error));
        // Both references are released before the ASSERT, so a failed creation leaks neither.
        secret_value_unref(value);
        g_hash_table_unref(match);
        ASSERT_TRUE(item) << e.message();
        // The modification time has a resolution of a second.
        if (std::string(secret) == "older") {
            // Waits until the clock's whole second has passed the item's stamp. An item made at
            // 1000.9 is stamped 1000, so the wait ends at 1001 and the second copy gets a later
            // stamp; with equal stamps "newest" would have no meaning.
            guint64 first = secret_item_get_modified(item.get());
            ASSERT_TRUE(MainQueue::runUntil(
                [&] { return static_cast<guint64>(g_get_real_time() / G_USEC_PER_SEC) > first; },
                    orlen::test::loopWaitCeiling));
        }
    }
    // Proves that two copies exist, without which the checks below would pass on a single item.
    ASSERT_EQ(held(service).size(), 2u);
    SecretKeychain store;
    EXPECT_EQ(store.get(service, "tv"), "newer");
    ASSERT_TRUE(store.set(service, "tv", "only")) << store.lastError();
    // The label "copy" is gone as well: the surviving item carries the store's own label.
    EXPECT_EQ(held(service), (std::vector<Held>{{"tv", "Orlen Player: " + service + " (tv)", "only"}}));
}

// Both a write and a read must name the collection as the reason, and each leaves one log line,
// hence two.
TEST_F(SecretKeychainTest, AMissingCollectionFailsClearly) {
    SecretKeychain store("/org/freedesktop/secrets/collection/orlen_missing_" + std::to_string(::getpid()));
    LogLines log;
    EXPECT_FALSE(store.set(service, "tv", "never-stored"));
    EXPECT_NE(store.lastError().find("could not open its collection"), std::string::npos) << store.lastError();
    EXPECT_EQ(store.get(service, "tv"), std::nullopt);
    EXPECT_NE(store.lastError().find("could not open its collection"), std::string::npos) << store.lastError();
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_FALSE(log.anyContains("never-stored"));
    // This search covers every collection, so it also shows that the secret did not land in the
    // default one instead.
    EXPECT_TRUE(held(service).empty());
}

// A collection of the test's own (test::PasswordCollection), so locking it
// never touches the collection other tests use.
class LockedCollectionTest : public SecretKeychainTest {
protected:
    void SetUp() override {
        SecretKeychainTest::SetUp();
        // GTEST_SKIP returns only from the function it stands in, so after a skip in the base
        // SetUp this one would carry on without the check.
        if (IsSkipped()) return;
        collection = std::make_unique<test::PasswordCollection>(service);
        if (collection->path().empty())
            GTEST_SKIP() << "the Secret Service cannot make a collection without a prompt: " << collection->error();
        path = collection->path();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order. After a skip the pointer may be null, and resetting it
        // then does nothing.
        collection.reset();
        SecretKeychainTest::TearDown();
    }
    // ASSERT_TRUE returns without a value on failure, so it can be used only in functions that
    // return void.
    void lock() { ASSERT_TRUE(collection->lock()); }
    void unlock() { ASSERT_TRUE(collection->unlock()); }
    std::unique_ptr<test::PasswordCollection> collection;
    std::string path;
};

// Stores a secret, locks the collection, and expects all four calls to give the same reason. For
// remove() and accounts() that reason is what tells a locked keyring from an absent item, since
// false and an empty list are also their answers when nothing is stored.
TEST_F(LockedCollectionTest, EveryCallFailsClearlyAndNothingIsLost) {
    SecretKeychain store(path);
    ASSERT_TRUE(store.set(service, "tv", "old-secret")) << store.lastError();
    lock();

    // Starts after the successful store, so the lines counted below come from the four failing
    // calls.
    LogLines log;
    EXPECT_FALSE(store.set(service, "tv", "new-secret"));
    EXPECT_EQ(store.lastError(), "the keyring is locked");
    EXPECT_EQ(store.get(service, "tv"), std::nullopt);
    EXPECT_EQ(store.lastError(), "the keyring is locked");
    EXPECT_FALSE(store.remove(service, "tv"));
    EXPECT_EQ(store.lastError(), "the keyring is locked");
    EXPECT_EQ(store.accounts(service), std::vector<std::string>{});
    EXPECT_EQ(store.lastError(), "the keyring is locked");
    // One line per failed call, none with a secret in it.
    ASSERT_EQ(log.lines.size(), 4u);
    for (auto& line : log.lines) EXPECT_NE(line.find("the keyring is locked"), std::string::npos) << line;
    EXPECT_FALSE(log.anyContains("secret-"));

    unlock();
    // The old value shows that neither the refused set() nor the refused remove() took effect
    // later, when the collection opened.
    EXPECT_EQ(store.get(service, "tv"), "old-secret");
    EXPECT_EQ(store.lastError(), "");
    EXPECT_EQ(store.accounts(service), std::vector<std::string>{"tv"});
}

// With no Secret Service at all, each call answers at once with the reason. The
// calls run in a child on a private session bus that has no keyring.
TEST(SecretKeychainWithoutKeyring, EveryCallFailsClearly) {
    auto argv = test::privateSessionBus();
    // The link is resolved here because /proc/self/exe, if passed on as it is, would name
    // whichever program opens it in the child. The filter picks the one child test and the other
    // flag lets it run despite its DISABLED_ prefix.
    argv.insert(argv.end(), {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=SecretKeychainWithoutKeyring.DISABLED_Child"});
    auto r = test::run(argv, {}, 60);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A zero exit status is not enough: gtest also exits with 0 when the filter matches no test or
    // the test is skipped, and then it reports 0 tests passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
}

// The prefix keeps this out of ordinary runs, where a keyring may be present. The first check
// stops it if the bus has a Secret Service after all.
TEST(SecretKeychainWithoutKeyring, DISABLED_Child) {
    ASSERT_NE(keyringUnusable().find("no Secret Service"), std::string::npos) << keyringUnusable();
    SecretKeychain store;
    LogLines log;
    EXPECT_FALSE(store.set("orlen-test", "tv", "unstored-secret"));
    // Only the start of the message is fixed; the text after the colon may differ between systems.
    EXPECT_TRUE(store.lastError().starts_with("the keyring is not available: ")) << store.lastError();
    EXPECT_EQ(store.get("orlen-test", "tv"), std::nullopt);
    EXPECT_TRUE(store.lastError().starts_with("the keyring is not available: ")) << store.lastError();
    EXPECT_FALSE(store.remove("orlen-test", "tv"));
    EXPECT_TRUE(store.lastError().starts_with("the keyring is not available: ")) << store.lastError();
    EXPECT_TRUE(store.accounts("orlen-test").empty());
    EXPECT_TRUE(store.lastError().starts_with("the keyring is not available: ")) << store.lastError();
    EXPECT_EQ(log.lines.size(), 4u);
    EXPECT_FALSE(log.anyContains("unstored-secret"));
    // The items' store answers in the keychain's number for a missing service.
    SecretKeychainItems items;
    KeychainQuery item;
    item.service = "orlen-test";
    item.account = "tv";
    EXPECT_EQ(items.copyMatching(item).status, KeychainStatus::notAvailable);
    EXPECT_EQ(items.add(item, "unstored-secret"), KeychainStatus::notAvailable);
}

// A normal launch keeps secrets in the keyring; a test instance never reaches it.
TEST(KeychainStandard, TestInstancesKeepSecretsInMemory) {
    // The cast tests the concrete type behind the Keychain interface. The temporary lives to the
    // end of the full expression, long enough for the cast to look at it.
    EXPECT_NE(dynamic_cast<SecretKeychain*>(Keychain::standardFor(false).get()), nullptr);
    auto memory = Keychain::standardFor(true);
    EXPECT_NE(dynamic_cast<MemoryKeychain*>(memory.get()), nullptr);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// lookup() and erase() return a status, so a missing item can be told from other outcomes without
// asking lastError(). Both must also find an item that lacks this store's schema name.
TEST_F(SecretKeychainTest, LookupAndEraseTellAMissingItemFromOneStoredByAnotherTool) {
    SecretKeychain store;
    EXPECT_EQ(store.lookup(service, "tv").status, KeychainLookup::Status::missing);
    EXPECT_EQ(store.erase(service, "tv"), KeychainRemoval::missing);
    // secret-tool stores the two attributes without this store's schema name.
    auto r = test::run({"/bin/sh", "-c", "printf %s 'from-secret-tool' | secret-tool store --label=other service \"$1\" "
                                         "account tv", "sh", service});
    ASSERT_EQ(r.status, 0) << r.err;
    // printf %s adds no newline, so the secret must match exactly. The argument "sh" fills $0,
    // which makes the service $1 and keeps it out of the script's text.
    KeychainLookup found = store.lookup(service, "tv");
    EXPECT_EQ(found.status, KeychainLookup::Status::found);
    EXPECT_EQ(found.secret, "from-secret-tool");
    EXPECT_EQ(store.erase(service, "tv"), KeychainRemoval::removed);
    EXPECT_EQ(store.lookup(service, "tv").status, KeychainLookup::Status::missing);
}

// Differs from get(), which reports a locked keyring as an error: lookup() answers missing and
// logs nothing.
TEST_F(LockedCollectionTest, ALockedCollectionReadsAsMissingWithoutAPrompt) {
    SecretKeychain store(path);
    ASSERT_TRUE(store.set(service, "tv", "kept")) << store.lastError();
    lock();
    LogLines log;
    KeychainLookup found = store.lookup(service, "tv");
    EXPECT_EQ(found.status, KeychainLookup::Status::missing);
    EXPECT_TRUE(found.secret.empty());
    EXPECT_TRUE(log.lines.empty());
    unlock();
    EXPECT_EQ(store.lookup(service, "tv").secret, "kept");
}

// The items' store reads a locked collection without asking anyone: -25308 at
// once, the item kept for when the collection is open again.
TEST_F(LockedCollectionTest, ItemsOfALockedCollectionAnswerInteractionNotAllowed) {
    SecretKeychainItems items(path);
    KeychainQuery item;
    item.service = service;
    item.account = "token";
    ASSERT_EQ(items.add(item, "kept"), KeychainStatus::success);
    lock();
    EXPECT_EQ(items.copyMatching(item).status, KeychainStatus::interactionNotAllowed);
    // The pair is already stored, yet the answer is about the lock, not about a duplicate.
    EXPECT_EQ(items.add(item, "other"), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(items.remove(item), KeychainStatus::interactionNotAllowed);
    unlock();
    auto found = items.copyMatching(item);
    EXPECT_EQ(found.status, KeychainStatus::success);
    // Neither the refused add nor the refused remove changed the stored data.
    EXPECT_EQ(found.data, "kept");
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// The labels of the pair's items whatever their schema, read past the store.
std::vector<std::string> labelsOf(const std::string& service, const std::string& account) {
    // SECRET_SCHEMA_DONT_MATCH_NAME leaves the schema name out of the match, so items are found by
    // their two attributes alone. held() would miss an item that secret-tool stored.
    SecretSchema any{};
    any.name = "org.freedesktop.Secret.Generic";
    any.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    any.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    any.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GHashTable* match = secret_attributes_build(&any, "service", service.c_str(), "account", account.c_str(), nullptr);
    ErrorSlot e;
    // Secrets are not loaded, since only the labels are read.
    GList* items = secret_service_search_sync(sharedService(), &any, match, SECRET_SEARCH_ALL, nullptr, &e.error);
    g_hash_table_unref(match);
    EXPECT_EQ(e.error, nullptr) << e.message();
    std::vector<std::string> out;
    for (GList* l = items; l; l = l->next) {
        gchar* label = secret_item_get_label(static_cast<SecretItem*>(l->data));
        out.emplace_back(label ? label : "");
        g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    return out;
}

// update() must not create an item, and it must keep the label: "Mine" survives here, whereas
// set() writes a label of its own. The single label also proves that no second item was added
// beside the first.
TEST_F(SecretKeychainTest, AnUpdateReplacesOnlyTheSecretAndAddsNothing) {
    SecretKeychain store;
    EXPECT_EQ(store.update(service, "tv", "nowhere"), KeychainUpdate::missing);
    EXPECT_EQ(store.lookup(service, "tv").status, KeychainLookup::Status::missing) << "nothing was added";
    auto r = test::run({"/bin/sh", "-c", "printf %s 'first' | secret-tool store --label=Mine service \"$1\" account tv",
                        "sh", service});
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading space and the final newline would be lost if the value were trimmed on its way.
    EXPECT_EQ(store.update(service, "tv", " second\n"), KeychainUpdate::updated) << store.lastError();
    EXPECT_EQ(store.lookup(service, "tv").secret, " second\n");
    EXPECT_EQ(labelsOf(service, "tv"), std::vector<std::string>{"Mine"});
    // Text that is not UTF-8 is refused as failed, not as missing, and the earlier secret stays.
    EXPECT_EQ(store.update(service, "tv", "\xff"), KeychainUpdate::failed);
    EXPECT_EQ(store.lookup(service, "tv").secret, " second\n");
}

// The store in memory must keep the same rule as the keyring: updating an absent pair reports
// missing and leaves it absent.
TEST(MemoryKeychainUpdate, OnlyWhatIsStored) {
    MemoryKeychain store;
    EXPECT_EQ(store.update("s", "a", "x"), KeychainUpdate::missing);
    EXPECT_EQ(store.get("s", "a"), std::nullopt);
    store.set("s", "a", "old");
    EXPECT_EQ(store.update("s", "a", "new"), KeychainUpdate::updated);
    EXPECT_EQ(store.get("s", "a"), "new");
}

}  // namespace
}  // namespace orlen
