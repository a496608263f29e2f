// The sign-in code on the keyring: the session's gnome-keyring and the memory
// twin, which keep the code on this computer; the memory twin with its carry
// switch, where a code travels to the account's other computers; and the
// tool's readings and exits.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "SignInData/SignInCodeStore.hpp"
#include "SignInDataSelftest/SignInCodeStoreSelftest.hpp"
#include "support/Keyring.hpp"

namespace orlen {
namespace {

using Location = SignInCodeStore::PassphraseLocation;
using Sync = KeychainQuery::Sync;
using Code = SignInCodeStore::Code;

std::string serviceOf(const char* kind) {
    std::string name = std::string("orlen-signin-code-") + kind + "-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

enum class Store { keyring, memory };

// On this computer alone: the code is the local twin, whatever the store.
class SignInCodeHere : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        if (GetParam() == Store::keyring) {
            std::string reason = test::keyringUnusable();
            if (!reason.empty()) GTEST_SKIP() << reason;
            items = std::make_unique<SecretKeychainItems>();
        } else {
            items = std::make_unique<MemoryKeychainItems>();
        }
        store = std::make_unique<SignInCodeStore>(*items, serviceOf("here"));
    }
    void TearDown() override {
        if (!items) return;
        KeychainQuery all;
        all.service = store->service();
        items->remove(all);
    }
    std::unique_ptr<KeychainItems> items;
    std::unique_ptr<SignInCodeStore> store;
};

TEST_P(SignInCodeHere, KeepsTheCodeAsTheLocalTwinAndNeverOverwritesItUnasked) {
    EXPECT_EQ(store->probeSynchronizable(), SignInCodeStore::missingEntitlement);
    EXPECT_EQ(store->find(false), std::nullopt);
    EXPECT_EQ(store->storePassphrase("ABCDE-FGHJK", false), "ABCDE-FGHJK");
    EXPECT_EQ(store->find(false), (Code{"ABCDE-FGHJK", Location::thisComputerOnly}));
    EXPECT_EQ(store->find(true), (Code{"ABCDE-FGHJK", Location::thisComputerOnly}));
    // Without replacing, the stored code is the one to use; nothing is written.
    EXPECT_EQ(store->storePassphrase("MNPQR-STVWX", false), "ABCDE-FGHJK");
    EXPECT_EQ(store->storedPassphrase(), "ABCDE-FGHJK");
    EXPECT_EQ(store->storePassphrase("MNPQR-STVWX", true), "MNPQR-STVWX");
    EXPECT_EQ(store->storedPassphrase(), "MNPQR-STVWX");
    // The refused promotion keeps the twin.
    EXPECT_EQ(store->promote("MNPQR-STVWX"), "MNPQR-STVWX");
    EXPECT_EQ(store->find(false), (Code{"MNPQR-STVWX", Location::thisComputerOnly}));
    // Only a twin holding exactly the code goes.
    store->deleteLocalTwin("mnpqr-stvwx");
    EXPECT_TRUE(store->find(false));
    store->deleteLocalTwin("MNPQR-STVWX");
    EXPECT_EQ(store->find(false), std::nullopt);
}

TEST_P(SignInCodeHere, AnEmptyOrNonTextItemCountsAsAbsent) {
    for (const std::string& bad : {std::string(), std::string("\xff\xfe code", 7)}) {
        SCOPED_TRACE(bad.size());
        KeychainQuery twin = store->base(false, SignInCodeStore::passphraseAccount);
        twin.sync = Sync::no;
        items->remove(twin);
        ASSERT_EQ(items->add(twin, bad), KeychainStatus::success);
        EXPECT_EQ(store->find(false), std::nullopt);
        EXPECT_EQ(store->storedPassphrase(), std::nullopt);
    }
}

TEST_P(SignInCodeHere, SelftestPassesAndLeavesNothingBehind) {
    EXPECT_EQ(SignInCodeStoreSelftest::keychainSelftest(*items), std::vector<std::string>{});
    // The checks ran on a throw-away service: nothing of the real one was made.
    SignInCodeStore real(*items);
    EXPECT_EQ(real.find(false), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stores, SignInCodeHere, ::testing::Values(Store::keyring, Store::memory),
                         [](const auto& info) { return info.param == Store::keyring ? "keyring" : "memory"; });

// A store that carries items between the account's computers.
struct SignInCodeCarried : ::testing::Test {
    MemoryKeychainItems here;
    std::unique_ptr<MemoryKeychainItems> there = here.device();
    SignInCodeStore onHere{here, "carried"};
    SignInCodeStore onThere{*there, "carried"};
    void SetUp() override { here.setCarriesAcrossDevices(true); }
    void addTwin(KeychainItems& items, const std::string& code) {
        KeychainQuery twin = onHere.base(false, SignInCodeStore::passphraseAccount);
        twin.sync = Sync::no;
        ASSERT_EQ(items.add(twin, code), KeychainStatus::success);
    }
};

TEST_F(SignInCodeCarried, PromotionDeletesATwinHoldingTheSameCodeAndKeepsOneHoldingAnother) {
    EXPECT_EQ(onHere.probeSynchronizable(), 0);
    addTwin(here, "ABCDE-FGHJK");
    EXPECT_EQ(onHere.storedPassphrase(), "ABCDE-FGHJK");
    EXPECT_EQ(onHere.find(false), (Code{"ABCDE-FGHJK", Location::synced}));
    KeychainQuery twin = onHere.base(false, SignInCodeStore::passphraseAccount);
    EXPECT_EQ(here.copyMatching(twin).status, KeychainStatus::itemNotFound) << "the promoted twin stayed";
    // The other computer reads it without being told.
    EXPECT_EQ(onThere.find(false), (Code{"ABCDE-FGHJK", Location::synced}));

    // A stale twin on the other computer is neither used nor deleted.
    addTwin(*there, "STALE-00000");
    EXPECT_EQ(onThere.storedPassphrase(), "ABCDE-FGHJK");
    EXPECT_EQ(onThere.promote("STALE-00000"), "ABCDE-FGHJK");
    EXPECT_EQ(there->copyMatching(twin).data, "STALE-00000");
}

TEST_F(SignInCodeCarried, StoringWithoutReplacingGivesTheOtherComputersCode) {
    EXPECT_EQ(onThere.storePassphrase("THERE-11111", false), "THERE-11111");
    EXPECT_EQ(onHere.storePassphrase("HERE0-22222", false), "THERE-11111");
    EXPECT_EQ(onHere.storedPassphrase(), "THERE-11111");
    EXPECT_EQ(onHere.storePassphrase("HERE0-22222", true), "HERE0-22222");
    EXPECT_EQ(onThere.storedPassphrase(), "HERE0-22222");
    EXPECT_EQ(SignInCodeStoreSelftest::keychainSelftest(here), std::vector<std::string>{});
}

TEST(SignInCodeStore, ALockedKeyringAnswersASilentReadWithNothing) {
    MemoryKeychainItems items;
    SignInCodeStore store(items, "locked");
    store.storePassphrase("ABCDE-FGHJK", false);
    items.setLocked(true);
    EXPECT_EQ(store.find(false), std::nullopt);
    EXPECT_EQ(store.find(true), (Code{"ABCDE-FGHJK", Location::thisComputerOnly}));
}

TEST(SignInCodeStore, FingerprintsTheCanonicalForm) {
    const std::string fp = SignInCodeStore::fingerprint("abcde-fghjk");
    EXPECT_EQ(fp.size(), 8u);
    EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos) << fp;
    EXPECT_EQ(SignInCodeStore::fingerprint("ABCDEFGHJK"), fp);
    EXPECT_EQ(SignInCodeStore::fingerprint("ABCDE FGHJK"), fp);
    EXPECT_NE(SignInCodeStore::fingerprint("ABCDE-FGHJM"), fp);
}

// Every call of the keyring answers that there is no Secret Service.
struct NoService final : KeychainItems {
    Found copyMatching(const KeychainQuery&) override { return {KeychainStatus::notAvailable, {}}; }
    int add(const KeychainQuery&, const std::string&) override { return KeychainStatus::notAvailable; }
    int update(const KeychainQuery&, const std::string&) override { return KeychainStatus::notAvailable; }
    int remove(const KeychainQuery&) override { return KeychainStatus::notAvailable; }
};

// A keyring that keeps nothing says so: the code is answered only when it was
// stored; a code already stored stays what it was.
TEST(SignInCodeRefused, AStoreTheKeyringRefusedAnswersNothing) {
    NoService none;
    EXPECT_EQ(SignInCodeStore(none).storePassphrase("ABCDE-FGHJK", false), std::nullopt);
    EXPECT_EQ(SignInCodeStore(none).storePassphrase("ABCDE-FGHJK", true), std::nullopt);
    // The keyring's self-check names the refusal first.
    const auto failures = SignInCodeStoreSelftest::keychainSelftest(none);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.front(), "the keyring refused to keep a passphrase (it is locked, or has no unlocked collection)");

    MemoryKeychainItems items;
    SignInCodeStore store(items);
    ASSERT_EQ(store.storePassphrase("ABCDE-FGHJK", false), "ABCDE-FGHJK");
    items.setLocked(true);
    EXPECT_EQ(store.storePassphrase("MNPQR-STVWX", true), std::nullopt);
    EXPECT_EQ(store.storePassphrase("MNPQR-STVWX", false), std::nullopt);
    items.setLocked(false);
    EXPECT_EQ(store.find(false), (Code{"ABCDE-FGHJK", Location::thisComputerOnly}));
}

// The session's gnome-keyring with a collection of the test's own, locked
// over D-Bus: the store is refused without a prompt and reported so; once
// unlocked the same code is kept.
TEST(SignInCodeRefused, ALockedCollectionKeepsNothingAndSaysSo) {
    if (std::string reason = test::keyringUnusable(); !reason.empty()) GTEST_SKIP() << reason;
    test::PasswordCollection collection("orlen-signin-code-locked");
    if (collection.path().empty())
        GTEST_SKIP() << "the Secret Service cannot make a collection without a prompt: " << collection.error();
    SecretKeychainItems items(collection.path());
    SignInCodeStore store(items, serviceOf("locked"));
    ASSERT_TRUE(collection.lock());
    EXPECT_EQ(store.storePassphrase("ABCDE-FGHJK", false), std::nullopt);
    ASSERT_TRUE(collection.unlock());
    EXPECT_EQ(store.find(false), std::nullopt) << "a refused store left an item";
    EXPECT_EQ(store.storePassphrase("ABCDE-FGHJK", false), "ABCDE-FGHJK");
    EXPECT_EQ(store.find(false), (Code{"ABCDE-FGHJK", Location::thisComputerOnly}));
}

TEST(SignInCodeTool, ReadsTheKeyringProbesAndExits) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;  // each printed, in this order
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {{"--selftest-keychain"},
         0,
         {"keychain: no keyring here carries items to other computers (OSStatus -34018)\n",
          "channel sync passphrase: none on this computer\n", "marivone keyring: reachable, none in the keyring yet\n",
          "keychain selftest: PASS (0 failures)\n"},
         {"sync probe"}},
        {{"--selftest-keychain", "--sync-probe"}, 0, {"keychain selftest: PASS (0 failures)\n"}, {"sync probe"}},
        {{"--selftest-keychain", "--sync-probe", "fetch"},
         4,
         {"sync probe: unknown action (mint, read or clear)\n", "keychain selftest: PASS (0 failures)\n"},
         {}},
        {{"--selftest-keychain", "--sync-probe", "read"}, 4, {"sync probe: none on this computer\n"}, {}},
        {{"--selftest-keychain", "--sync-probe", "clear"}, 0, {"sync probe: cleared (OSStatus -25300)\n"}, {}},
        {{"--selftest-keychain", "--sync-probe", "mint"}, 4, {"(OSStatus -34018)\n"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        MemoryKeychainItems items;
        std::ostringstream out;
        EXPECT_EQ(SignInCodeStoreSelftest::selftestCLI(items, c.args, out), c.status);
        std::size_t at = 0;
        for (const auto& line : c.lines) {
            at = out.str().find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << out.str();
        }
        for (const auto& word : c.absent) EXPECT_EQ(out.str().find(word), std::string::npos) << out.str();
    }

    MemoryKeychainItems items;
    SignInCodeStore(items).storePassphrase("abcde-fghjk", false);
    std::ostringstream found;
    EXPECT_EQ(SignInCodeStoreSelftest::selftestCLI(items, {"--selftest-keychain"}, found), 0);
    EXPECT_NE(found.str().find("channel sync passphrase: " + SignInCodeStore::fingerprint("ABCDEFGHJK") +
                               " (this computer only)\n"),
              std::string::npos)
        << found.str();
    EXPECT_EQ(SignInCodeStore(items).storedPassphrase(), "abcde-fghjk") << "the tool touched the real code";

    NoService none;
    std::ostringstream refused;
    EXPECT_EQ(SignInCodeStoreSelftest::selftestCLI(none, {"--selftest-keychain"}, refused), 3);
    EXPECT_NE(refused.str().find("marivone keyring: REFUSED, OSStatus -25291\n"), std::string::npos);
    EXPECT_EQ(refused.str().find("keychain selftest: PASS"), std::string::npos) << refused.str();
}

TEST(SignInCodeTool, TheProbeReportListsEachFailureIndented) {
    EXPECT_EQ(SignInCodeStore::probeReport({}), "PASS\nstate=done\n");
    EXPECT_EQ(SignInCodeStore::probeReport({"a rewrite did not take", "x"}),
              "FAIL\n  a rewrite did not take\n  x\nstate=done\n");
}

}  // namespace
}  // namespace orlen
