// Keyring items by their attributes, answering in the keychain's status
// numbers: the same cases on the session's gnome-keyring and on the memory
// twin, then what only the twin models (devices of one account).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/KeychainItems.hpp"
#include "support/Keyring.hpp"

namespace orlen {
namespace {

namespace Status = KeychainStatus;
using Sync = KeychainQuery::Sync;

// Left without an account, as in TearDown, the query is not tied to one item of the service.
// Sync::any, the default, lets a read or removal meet items of either kind.
KeychainQuery itemQuery(const std::string& service, std::optional<std::string> account, Sync sync = Sync::any) {
    KeychainQuery q;
    q.service = service;
    q.account = std::move(account);
    q.sync = sync;
    return q;
}

enum class Store { keyring, memory };

// Each case runs once per store through the shared KeychainItems interface, so a difference
// between the keyring and the memory twin shows as a failure of one of them.
class KeychainItemsTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        if (GetParam() == Store::keyring) {
            std::string reason = test::keyringUnusable();
            // A machine without a usable keyring skips the case instead of failing it. SetUp
            // returns here with items still null.
            if (!reason.empty()) GTEST_SKIP() << reason;
            items = std::make_unique<SecretKeychainItems>();
        } else {
            items = std::make_unique<MemoryKeychainItems>();
        }
        // The process number and the case name keep runs and cases apart in a keyring they share.
        // Names of parameterised cases contain a slash, so in process 812 ".../Keyring" would end
        // as "-Keyring" after the loop below.
        service = "orlen-items-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : service)
            if (c == '/') c = '-';
    }
    void TearDown() override {
        // Runs after a skip too, when there is no store; hence the check. The session's keyring
        // outlasts the test, so whatever a failed case left has to be removed here.
        if (items) items->remove(itemQuery(service, std::nullopt));
    }
    std::unique_ptr<KeychainItems> items;
    std::string service;
};

TEST_P(KeychainItemsTest, AddsOnceUpdatesAndRemovesWhatExists) {
    auto token = itemQuery(service, "token");
    EXPECT_EQ(items->copyMatching(token).status, Status::itemNotFound);
    // Updating what is missing must not create it: the add that follows would otherwise meet a
    // duplicate.
    EXPECT_EQ(items->update(token, "nothing there"), Status::itemNotFound);
    EXPECT_EQ(items->add(token, "first"), Status::success);
    // The keyring would replace it in silence; the store refuses.
    EXPECT_EQ(items->add(token, "second"), Status::duplicateItem);
    // Reading "first" shows that the refused add did not touch the item.
    auto found = items->copyMatching(token);
    EXPECT_EQ(found.status, Status::success);
    EXPECT_EQ(found.data, "first");

    EXPECT_EQ(items->update(token, "updated"), Status::success);
    EXPECT_EQ(items->copyMatching(token).data, "updated");
    EXPECT_EQ(items->remove(token), Status::success);
    // Removing twice is told apart from removing once, so a caller that only wants the item gone
    // has to accept itemNotFound as well.
    EXPECT_EQ(items->remove(token), Status::itemNotFound);
    EXPECT_EQ(items->copyMatching(token).status, Status::itemNotFound);
}

TEST_P(KeychainItemsTest, SyncAnyMeetsBothTwinsAndEachKindOnlyItsOwn) {
    ASSERT_EQ(items->add(itemQuery(service, "passphrase", Sync::no), "this-computer"), Status::success);
    // A twin with the other "sync" is another item, not a duplicate.
    EXPECT_EQ(items->copyMatching(itemQuery(service, "passphrase", Sync::yes)).status, Status::itemNotFound);
    auto any = items->copyMatching(itemQuery(service, "passphrase", Sync::any));
    EXPECT_EQ(any.status, Status::success);
    EXPECT_EQ(any.data, "this-computer");

    // Succeeds beside the twin stored with Sync::no, because sync is part of what makes an item
    // the same one. Each exact query then reads its own text.
    ASSERT_EQ(items->add(itemQuery(service, "passphrase", Sync::yes), "travelling"), Status::success);
    EXPECT_EQ(items->copyMatching(itemQuery(service, "passphrase", Sync::yes)).data, "travelling");
    EXPECT_EQ(items->copyMatching(itemQuery(service, "passphrase", Sync::no)).data, "this-computer");
    // Removing with "any" takes both; the group and home attributes narrow.
    KeychainQuery grouped = itemQuery(service, "keyring", Sync::no);
    grouped.group = "TEAM.app.marivone.keyring";
    grouped.home = "dp";
    ASSERT_EQ(items->add(grouped, "shared"), Status::success);
    // Differs from the stored item in home alone, which is enough for it not to be found.
    KeychainQuery otherHome = grouped;
    otherHome.home = "login";
    EXPECT_EQ(items->copyMatching(otherHome).status, Status::itemNotFound);
    EXPECT_EQ(items->copyMatching(grouped).data, "shared");
    EXPECT_EQ(items->remove(itemQuery(service, "passphrase", Sync::any)), Status::success);
    EXPECT_EQ(items->copyMatching(itemQuery(service, "passphrase")).status, Status::itemNotFound);
    // The item under the account "keyring" has to survive the removal of both passphrase twins.
    EXPECT_EQ(items->copyMatching(grouped).data, "shared");
}

TEST_P(KeychainItemsTest, CopyEachAnswersWhatCopyMatchingAnswersForEveryQueryInOrder) {
    ASSERT_EQ(items->add(itemQuery(service, "netflix", Sync::yes), "n-login"), Status::success);
    ASSERT_EQ(items->add(itemQuery(service, "max", Sync::yes), "m-login"), Status::success);
    // Two items meet a "sync any" read: the newer answers (the keyring
    // dates items to the second, so here either may count as newer).
    ASSERT_EQ(items->add(itemQuery(service, "twin", Sync::no), "older"), Status::success);
    ASSERT_EQ(items->add(itemQuery(service, "twin", Sync::yes), "newer"), Status::success);
    // Names an item that exists but in another group, so finding it would mean the group was
    // ignored.
    KeychainQuery elsewhere = itemQuery(service, "netflix", Sync::yes);
    elsewhere.group = "another.group";
    // Mixes hits with three kinds of miss: an unknown account, a wrong group and a wrong sync. A
    // miss keeps its place with its own status, so found[i] always belongs to queries[i].
    const std::vector<KeychainQuery> queries{
        itemQuery(service, "max", Sync::yes),   itemQuery(service, "missing", Sync::yes),
        itemQuery(service, "netflix", Sync::yes), elsewhere,
        itemQuery(service, "twin", Sync::any),  itemQuery(service, "netflix", Sync::no),
    };
    const auto found = items->copyEach(queries);
    // Has to stop the test on a mismatch, since the loop and the checks below index into found.
    ASSERT_EQ(found.size(), queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // For the twins either text may be right, but both ways of asking have to choose the same
        // one.
        const auto alone = items->copyMatching(queries[i]);
        EXPECT_EQ(found[i].status, alone.status) << "query " << i;
        EXPECT_EQ(found[i].data, alone.data) << "query " << i;
    }
    EXPECT_EQ(found[0].data, "m-login");
    EXPECT_EQ(found[1].status, Status::itemNotFound);
    EXPECT_EQ(found[2].data, "n-login");
    EXPECT_EQ(found[3].status, Status::itemNotFound);
    EXPECT_TRUE(found[4].data == "newer" || found[4].data == "older");
    EXPECT_EQ(found[5].status, Status::itemNotFound);
    EXPECT_TRUE(items->copyEach({}).empty());
}

// The returned word ends the case's name, as in "/Keyring". GoogleTest accepts only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Stores, KeychainItemsTest, ::testing::Values(Store::keyring, Store::memory),
                         [](const auto& info) { return info.param == Store::keyring ? "Keyring" : "Memory"; });

TEST(MemoryKeychainItems, SynchronisedItemsTravelOnlyWhileTheSwitchIsOn) {
    MemoryKeychainItems laptop;
    auto desktop = laptop.device();
    auto shared = itemQuery("svc", "keyring", Sync::yes);
    // Stored as synchronised but before the switch is on, so it stays with the laptop for good, as
    // the last check shows.
    ASSERT_EQ(laptop.add(shared, "stays"), Status::success);
    EXPECT_EQ(desktop->copyMatching(shared).status, Status::itemNotFound);

    laptop.setCarriesAcrossDevices(true);
    // No duplicate, although the laptop holds an item with the same attributes: the desktop cannot
    // see that one. The switch was set on the laptop and governs the desktop's add as well.
    EXPECT_EQ(desktop->add(shared, "travels"), Status::success);
    EXPECT_EQ(laptop.copyMatching(shared).data, "travels") << "the newest of the two answers";
    ASSERT_EQ(laptop.add(itemQuery("svc", "local", Sync::no), "mine"), Status::success);
    EXPECT_EQ(desktop->copyMatching(itemQuery("svc", "local")).status, Status::itemNotFound);
    // Takes away the item that travelled, for both devices. The laptop's older one, hidden behind
    // it until now, answers again.
    EXPECT_EQ(desktop->remove(itemQuery("svc", "keyring")), Status::success);
    EXPECT_EQ(laptop.copyMatching(shared).data, "stays") << "the item made before the switch stayed on the laptop";
}

TEST(MemoryKeychainItems, ALockedStoreAnswersInteractionNotAllowedUnlessTheCallMayAsk) {
    MemoryKeychainItems store;
    auto item = itemQuery("svc", "token");
    ASSERT_EQ(store.add(item, "kept"), Status::success);
    store.setLocked(true);
    // A locked store does not say itemNotFound, so a caller can tell "cannot look now" from "not
    // there" and need not write the item anew.
    EXPECT_EQ(store.copyMatching(item).status, Status::interactionNotAllowed);
    EXPECT_EQ(store.add(itemQuery("svc", "other"), "x"), Status::interactionNotAllowed);
    EXPECT_EQ(store.remove(item), Status::interactionNotAllowed);
    // Same item, but the call may ask the user. The memory twin takes the answer as given and
    // returns the data while still set to locked.
    KeychainQuery asking = item;
    asking.interactive = true;
    EXPECT_EQ(store.copyMatching(asking).data, "kept");
    store.setLocked(false);
    // The removal refused under the lock has to have left the item in place.
    EXPECT_EQ(store.copyMatching(item).data, "kept");
}

}  // namespace
}  // namespace orlen
