// The stream logins on the session's gnome-keyring and in memory: reads of
// nothing, of a login and of data that is no login; saves that update before
// they add; refusals that write nothing; forgetting, and the "sync" "false"
// twin that is neither read nor removed; the self-test, clean and against a
// store whose delete reaches too far.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "Platform/Clock.hpp"
#include "Platform/SecretHandles.hpp"
#include "SignInData/StreamLogins.hpp"
#include "SignInDataSelftest/StreamLoginsSelftest.hpp"
#include "support/Keyring.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using Stored = StreamLogins::Stored;
using Login = StreamLoginContract::Login;

// Parameter of the suite below: its tests run once per value, and the checks on keyring labels run
// only for `keyring`.
enum class LoginStore { keyring, memory };

// Builds a service name from the process id and the running test's name, so that tests and
// parallel runs do not meet each other's items in the shared keyring. A parameterised test's name
// contains a slash, which becomes a dash: process 4242 gets
// "orlen-stream-logins-4242-RefusedLoginsWriteNothing-Keyring". It must be called while a test is
// running, SetUp included, because current_test_info() is null at other times.
std::string serviceOf() {
    std::string name = std::string("orlen-stream-logins-") + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

// The labels of the session's items of `service` (the keyring only). Searched
// on the main context: the blocking search runs a context of its own and drops
// it, and GLib then never frees what the found items' D-Bus proxies subscribed
// with once they go.
std::vector<std::string> labelsOf(const std::string& service) {
    // Shared between this function and the callback. It lives on the heap because the callback may
    // still write to it after a timed-out wait has returned.
    struct Search {
        GList* found = nullptr;
        GError* error = nullptr;
        bool done = false;
    };
    // Left to a search that outlives the wait.
    auto* search = new Search;
    // SECRET_SEARCH_ALL matters here: without it the search yields at most one match, and a save
    // that added a second item would go unnoticed. The attribute pairs are variadic, so the
    // closing nullptr ends the list.
    secret_password_search(
        &secret::anyItemSchema(), SECRET_SEARCH_ALL, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Search*>(data);
            // A failed search leaves `found` null, which ends as an empty list of labels; both
            // callers expect one label, so they fail on it.
            s->found = secret_password_search_finish(result, &s->error);
            s->done = true;
        },
        search, "service", service.c_str(), nullptr);
    // ADD_FAILURE and not an ASSERT macro, because those return void and this function returns a
    // vector. Nothing is deleted on this path, since the callback still holds the pointer.
    if (!test::waitFor([&] { return search->done; })) {
        ADD_FAILURE() << "the keyring's search gave no answer";
        return {};
    }
    std::vector<std::string> labels;
    for (GList* l = search->found; l; l = l->next) {
        // The label is an allocated copy that the caller frees, and it can be null. Building a
        // std::string from null is undefined, so null becomes an empty label, which still counts
        // as an item.
        gchar* label = secret_retrievable_get_label(static_cast<SecretRetrievable*>(l->data));
        labels.push_back(label ? label : "");
        g_free(label);
    }
    // Frees the list and drops the reference held on each found item.
    g_list_free_full(search->found, g_object_unref);
    g_clear_error(&search->error);
    delete search;
    return labels;
}

// Gives each test a StreamLogins over the store its parameter names, with a clock that moves only
// when told to, and empties the service afterwards. Tests reach past `logins` to `items` when they
// need to plant or inspect something that save() would not write.
class StreamLoginsTest : public ::testing::TestWithParam<LoginStore> {
protected:
    void SetUp() override {
        if (GetParam() == LoginStore::keyring) {
            std::string reason = test::keyringUnusable();
            // GTEST_SKIP returns from SetUp at once, so `items` and `logins` stay null and the
            // test body does not run.
            if (!reason.empty()) GTEST_SKIP() << reason;
            items = std::make_unique<SecretKeychainItems>();
        } else {
            items = std::make_unique<MemoryKeychainItems>();
        }
        logins = std::make_unique<StreamLogins>(*items, StreamLogins::accessGroup("TEAMKEY123"), clock, serviceOf());
    }
    void TearDown() override {
        // TearDown runs even after a skipped SetUp, and there `items` is null.
        if (!items) return;
        // The query names the service but no account, so it is not tied to the accounts a test
        // used. The status is ignored because a test may have left nothing to remove.
        KeychainQuery all;
        all.service = logins->service();
        items->remove(all);
    }
    // Set 800000000 seconds after the contract's reference epoch, so a login saved before the
    // clock moves carries exactly 800000000 in its saved time.
    ManualClock clock{StreamLoginContract::referenceEpoch + 800000000};
    // Declared before `logins`, which is built on it, so that it is destroyed after it.
    std::unique_ptr<KeychainItems> items;
    std::unique_ptr<StreamLogins> logins;
};

// Compares the whole map, so an attribute that is added, dropped or renamed fails the test. Items
// are found by these attributes, so a changed one would leave logins saved earlier unmatched. The
// group is the key given to accessGroup() followed by ".com.marivone.orlen".
TEST_P(StreamLoginsTest, TheItemIsNamedBySixAttributes) {
    const KeychainQuery base = logins->base("netflix");
    EXPECT_EQ(base.attributes(), (std::map<std::string, std::string>{{"service", logins->service()},
                                                                     {"account", "netflix"},
                                                                     {"group", "TEAMKEY123.com.marivone.orlen"},
                                                                     {"sync", "true"},
                                                                     {"home", "dp"}}));
    EXPECT_FALSE(base.interactive);
}

// The first save goes in with spaces and a newline around the user and reads back trimmed. The
// second comes 60 seconds later, so both the password and the saved time must change, from
// 800000000 to 800000060.
TEST_P(StreamLoginsTest, SavesUpdateBeforeTheyAddAndReadBack) {
    EXPECT_EQ(logins->read("netflix"), Stored::none());
    ASSERT_EQ(logins->save("  ann@example.com\n", "first", "netflix"), 0);
    EXPECT_EQ(logins->read("netflix"), Stored::saved(Login{"ann@example.com", "first", 800000000, StreamLogins::device}));
    clock.advance(60);
    ASSERT_EQ(logins->save("ann@example.com", "second", "netflix"), 0);
    EXPECT_EQ(logins->read("netflix"), Stored::saved(Login{"ann@example.com", "second", 800000060, StreamLogins::device}));
    // Another service is another item.
    EXPECT_EQ(logins->read("hbomax"), Stored::none());
    if (GetParam() == LoginStore::keyring) {
        // Reading back cannot tell an update from a second item beside the first. Comparing the
        // full list can: an extra item would give two labels.
        EXPECT_EQ(labelsOf(logins->service()), std::vector<std::string>{"Orlen Player: netflix login"});
    }
}

// An item whose data does not parse as a login is reported as unreadable with a decode status,
// which keeps it apart from a missing one. The next save must overwrite that item and not add
// another.
TEST_P(StreamLoginsTest, DataThatIsNoLoginIsUnreadableAndASaveReplacesIt) {
    KeychainQuery item = logins->base("youtube");
    // Planted through `items` directly, as save() writes complete logins. This object has a user
    // but none of the other fields.
    ASSERT_EQ(items->add(item, "{\"user\":\"a\"}"), 0);
    EXPECT_EQ(logins->read("youtube"), Stored::unreadable(KeychainStatus::decode));
    ASSERT_EQ(logins->save("bo@example.com", "pw", "youtube"), 0);
    EXPECT_EQ(logins->read("youtube").kind, Stored::Kind::saved);
    if (GetParam() == LoginStore::keyring) {
        EXPECT_EQ(labelsOf(logins->service()).size(), 1u);
    }
}

// A refusal must come before any write, both when nothing is stored and when a good login is.
TEST_P(StreamLoginsTest, RefusedLoginsWriteNothing) {
    // The first pair has a user of whitespace only, which is empty once trimmed; the others lack a
    // password, or both parts.
    const std::pair<const char*, const char*> refused[] = {{" \n", "x"}, {"x", ""}, {"", ""}};
    for (auto [user, pass] : refused) {
        SCOPED_TRACE(user);
        EXPECT_EQ(logins->save(user, pass, "disneyplus"), StreamLogins::refused);
        EXPECT_EQ(logins->read("disneyplus"), Stored::none());
    }
    // Not even over a saved login.
    ASSERT_EQ(logins->save("cy@example.com", "pw", "disneyplus"), 0);
    EXPECT_EQ(logins->save("cy@example.com", "", "disneyplus"), StreamLogins::refused);
    // The password is still "pw", so the refused save neither blanked nor removed the earlier
    // login.
    EXPECT_EQ(logins->read("disneyplus").login.pass, "pw");
}

// The twin shares service and account with the real item and differs only in its "sync" attribute.
// Reading, saving and forgetting must each tell the two apart by that attribute alone.
TEST_P(StreamLoginsTest, ForgetsOnlyTheSyncedItem) {
    EXPECT_EQ(logins->forget("primevideo"), KeychainStatus::itemNotFound);
    KeychainQuery twin = logins->base("primevideo");
    twin.sync = KeychainQuery::Sync::no;
    // The twin's data is a complete login on purpose: if read() matched it, the result would be a
    // saved login for "twin" and not merely an unreadable item.
    ASSERT_EQ(items->add(twin, R"({"user":"twin","pass":"t","saved":1,"device":"Mac"})"), 0);
    // The twin is not this store's item.
    EXPECT_EQ(logins->read("primevideo"), Stored::none());
    // With the twin already there, this save must add a new item beside it; updating the twin
    // would leave nothing for the synced query to read.
    ASSERT_EQ(logins->save("di@example.com", "pw", "primevideo"), 0);
    ASSERT_EQ(logins->save("ed@example.com", "pw", "paramountplus"), 0);
    EXPECT_EQ(logins->read("primevideo").login.user, "di@example.com");
    EXPECT_EQ(logins->forget("primevideo"), 0);
    EXPECT_EQ(logins->read("primevideo"), Stored::none());
    EXPECT_EQ(logins->read("paramountplus").kind, Stored::Kind::saved);
    // Status 0 means the twin was still found after forget() removed its synced neighbour.
    EXPECT_EQ(items->copyMatching(twin).status, 0);
}

TEST_P(StreamLoginsTest, ACleanSelftestPrintsOneLine) {
    std::ostringstream out;
    // Runs under a service of its own, so the self-test's logins stay apart from the fixture's.
    // TearDown does not cover that service, so the self-test has to clean up by itself, which the
    // last check here confirms.
    StreamLogins selftest(*items, logins->group(), clock, logins->service() + ".selftest");
    EXPECT_EQ(StreamLoginsSelftest::selftestRun(selftest, *items, {}, out), 0) << out.str();
    EXPECT_EQ(out.str(),
              "stream logins: contract checks passed; saved, read back, decoys refused, forgotten, sentinel and "
              "same-account local item kept, every test login cleaned up (OSStatus 0)\n");
    KeychainQuery all;
    all.service = selftest.service();
    EXPECT_EQ(items->copyMatching(all).status, KeychainStatus::itemNotFound);
}

// The lambda supplies the ending of each test name, "Keyring" or "Memory", which serviceOf() then
// carries into the service name.
INSTANTIATE_TEST_SUITE_P(Stores, StreamLoginsTest, ::testing::Values(LoginStore::keyring, LoginStore::memory),
                         [](const auto& info) { return info.param == LoginStore::keyring ? "Keyring" : "Memory"; });

// A store whose delete forgets the "sync" attribute, so it also removes the
// item that stays on this computer.
class GreedyDelete final : public KeychainItems {
public:
    explicit GreedyDelete(KeychainItems& inner) : inner_(inner) {}
    Found copyMatching(const KeychainQuery& query) override { return inner_.copyMatching(query); }
    int add(const KeychainQuery& item, const std::string& data) override { return inner_.add(item, data); }
    int update(const KeychainQuery& query, const std::string& data) override { return inner_.update(query, data); }
    int remove(const KeychainQuery& query) override {
        // The query is const, so a copy is widened. With `any` in place of the synced value, an
        // item stored with Sync::no matches as well.
        KeychainQuery wider = query;
        wider.sync = KeychainQuery::Sync::any;
        return inner_.remove(wider);
    }

private:
    // Held by reference, so the wrapped store must outlive this one.
    KeychainItems& inner_;
};

// Answers every call as a session without a Secret Service does.
class NoSecretService final : public KeychainItems {
public:
    Found copyMatching(const KeychainQuery&) override { return {KeychainStatus::notAvailable, {}}; }
    int add(const KeychainQuery&, const std::string&) override { return KeychainStatus::notAvailable; }
    int update(const KeychainQuery&, const std::string&) override { return KeychainStatus::notAvailable; }
    int remove(const KeychainQuery&) override { return KeychainStatus::notAvailable; }
};

// Everything but remove() is passed through unchanged, so the single FAIL line comes from the
// widened delete. The self-test gets the same greedy store for its direct item calls, and a
// failure found makes it return 1.
TEST(StreamLoginsSelftest, CatchesADeleteThatReachesTheLocalTwinAtStepThirteen) {
    MemoryKeychainItems memory;
    GreedyDelete greedy(memory);
    ManualClock clock;
    StreamLogins logins(greedy, "G.com.marivone.orlen", clock, "svc.selftest");
    std::ostringstream out;
    EXPECT_EQ(StreamLoginsSelftest::selftestRun(logins, greedy, {}, out), 1);
    EXPECT_EQ(out.str(),
              "FAIL forget removed the same account's local item (it matched more than the synced one)\n"
              "stream logins: 1 failure(s)\n");
}

// An unreachable store gives status 3, kept apart from 1 for a real failure. Contract failures
// found earlier are handed in as strings and still printed; when there are some, 1 wins over 3 and
// the closing line mentions them.
TEST(StreamLoginsSelftest, WithoutASecretServiceItIsNotMeasured) {
    NoSecretService none;
    struct Case {
        std::vector<std::string> contract;
        int status;
        const char* out;
    } cases[] = {
        {{}, 3, "stream logins: NOT MEASURED, no Secret Service on this session (OSStatus -25291)\n"},
        {{"masking changed"},
         1,
         "FAIL masking changed\nstream logins: NOT MEASURED, no Secret Service on this session (OSStatus -25291); "
         "the contract checks above failed\n"},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        StreamLogins logins(none, "G.com.marivone.orlen", clock, "svc.selftest");
        std::ostringstream out;
        EXPECT_EQ(StreamLoginsSelftest::selftestRun(logins, none, c.contract, out), c.status);
        EXPECT_EQ(out.str(), c.out);
    }
}

// The texts a user sees. A status without a sentence of its own, such as -1, falls back to a
// general message that includes the number.
TEST(StreamLoginsDescribe, SaysWhatEachStatusMeans) {
    EXPECT_EQ(StreamLogins::describe(0), "Saved in your keyring on this computer.");
    EXPECT_EQ(StreamLogins::describe(-25308), "Unlock your keyring, then try again.");
    EXPECT_EQ(StreamLogins::describe(-26275), "The saved login could not be read. Change it to replace it.");
    EXPECT_EQ(StreamLogins::describe(-1), "The keychain did not answer (status -1). Try again.");
}

}  // namespace
}  // namespace orlen
