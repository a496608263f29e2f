// The session on the test session's gnome-keyring, checked past the kit with
// secret-tool: sign-out leaves no item, an empty value removes one, and a
// failed add is logged and leaves the account without the item.
#include "KitFixture.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"
#include "SignInFixture.hpp"
#include "support/Keyring.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivonePro;

// What secret-tool finds for the session's item `account`; none when nothing.
std::optional<std::string> lookedUp(const std::string& account) {
    // The output is returned untrimmed, so the equality checks below compare the stored value byte
    // for byte.
    auto r = test::run({"/usr/bin/secret-tool", "lookup", "service", MarivonePro::service, "account", account}, {}, 30);
    // A non-zero exit counts as no item. An item stored with an empty value would come back as an
    // empty string instead, which the checks against nullopt tell apart.
    if (r.status != 0) return std::nullopt;
    return r.out;
}

// Adds that fail as a keyring that went away would, for the kit's write.
class RefusingAdds final : public KeychainItems {
public:
    // Keeps a reference, so the inner store must outlive this wrapper and any kit built on it.
    explicit RefusingAdds(KeychainItems& inner) : inner_(inner) {}
    Found copyMatching(const KeychainQuery& q) override { return inner_.copyMatching(q); }
    // Returns without touching the inner store. Since remove still passes through, a write that
    // deletes before it adds leaves nothing behind.
    int add(const KeychainQuery&, const std::string&) override { return KeychainStatus::notAvailable; }
    int update(const KeychainQuery& q, const std::string& d) override { return inner_.update(q, d); }
    int remove(const KeychainQuery& q) override { return inner_.remove(q); }

private:
    KeychainItems& inner_;
};

// Adds that work once, then fail as a keyring that went away would.
class FailingAfterFirstAdd final : public KeychainItems {
public:
    explicit FailingAfterFirstAdd(KeychainItems& inner) : inner_(inner) {}
    Found copyMatching(const KeychainQuery& q) override { return inner_.copyMatching(q); }
    int add(const KeychainQuery& q, const std::string& d) override {
        // The counter moves on refused adds too: the first call sees 0 and goes through, the
        // second sees 1 and is refused, and so is each later one until reset.
        return adds_++ == 0 ? inner_.add(q, d) : KeychainStatus::notAvailable;
    }
    int update(const KeychainQuery& q, const std::string& d) override { return inner_.update(q, d); }
    int remove(const KeychainQuery& q) override { return inner_.remove(q); }
    // Gives back the one working add, so that adds made while a test is being set up don't use it
    // up.
    void reset() { adds_ = 0; }

private:
    KeychainItems& inner_;
    int adds_ = 0;
};

// The tests share one service name on a real keyring, so each starts and ends by clearing it;
// otherwise items of one test would be found by the next.
class KeyringSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        clear();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp skipped, and an unusable keyring must not be
        // called then.
        if (!IsSkipped()) clear();
    }
    // The query names the service but no account, so the removal covers the token, email and sync
    // items together.
    void clear() { keyring.remove({.service = MarivonePro::service}); }
    SecretKeychainItems keyring;
};

TEST_F(KeyringSession, SignOutLeavesNoItemSetsTheFlagAndTellsOnceAfterTheDeletes) {
    KitParts parts(true, &keyring);
    parts.account.signIn("opaque-token", "ana@example.com", "sync-1");
    // Shows that the items exist before the sign-out; without this, finding nothing afterwards
    // would prove nothing.
    ASSERT_EQ(lookedUp("token"), "opaque-token");
    ASSERT_EQ(lookedUp("sync"), "sync-1");
    EXPECT_EQ(parts.kit.token(), "opaque-token");
    EXPECT_EQ(parts.kit.email(), "ana@example.com");

    int notices = 0;
    // Starts as true so that the final check fails unless the observer ran and found the keyring
    // empty.
    bool anyLeftAtNotice = true;
    auto watch = parts.center.observe(MarivonePro::accountDidChange, [&](const Notification&) {
        ++notices;
        // Reads the keyring at the moment of the notice, which is what proves that the deletes
        // came first.
        anyLeftAtNotice = keyring.copyMatching({.service = MarivonePro::service}).status == KeychainStatus::success;
    });
    parts.kit.signOut();
    for (const char* account : {"token", "email", "sync"}) EXPECT_EQ(lookedUp(account), std::nullopt) << account;
    EXPECT_EQ(parts.defaults.boolean("marivone.account.keyringHandoffDeclined"), true);
    EXPECT_FALSE(parts.defaults.has("marivone.account.email"));
    ASSERT_TRUE(test::waitFor([&] { return notices > 0; }));
    // After the first notice, what is still posted is run as well, so a second notice would be
    // counted before the check for exactly one.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(anyLeftAtNotice);
}

TEST_F(KeyringSession, AnEmptySyncTokenRemovesTheItem) {
    KitParts parts(true, &keyring);
    parts.account.signIn("opaque-token", "ana@example.com", "sync-1");
    // An empty value acts as a removal, and only for the named account: the token beside it must
    // stay.
    parts.kit.kcSave("sync", "");
    EXPECT_EQ(lookedUp("sync"), std::nullopt);
    EXPECT_EQ(parts.kit.syncToken(), std::nullopt);
    EXPECT_EQ(lookedUp("token"), "opaque-token");
}

TEST_F(KeyringSession, AFailedAddIsLoggedAndTheItemReadsAbsent) {
    KitParts parts(true, &keyring);
    parts.account.signIn("old-token", "ana@example.com", "sync-1");
    RefusingAdds refusing(keyring);
    // A second kit over the same keyring, so the old token stored by the first one is there for
    // the failing write to replace.
    KitParts failing(true, &refusing);
    KitLog log;
    failing.kit.kcSave("token", "new-token");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Marivone account keychain write failed: OSStatus -25291"});
    EXPECT_EQ(failing.kit.token(), std::nullopt);
    EXPECT_EQ(lookedUp("token"), std::nullopt) << "the old value was deleted before the add";
    // The delete and the add of one save count as a single call at the gate. The lookups with
    // secret-tool go round the gate and are not counted.
    EXPECT_EQ(failing.gate.keychainCalls(), 2) << "one write, one read";
}

TEST_F(KeyringSession, ASignInStoresTheThreeItemsOnTheKeyring) {
    SignInRig rig(nullptr, &keyring);
    SignInAnswer answer;
    rig.parts.kit.signIns().handleBrowserCallback(rig.visit(rig.start(answer)));
    ASSERT_TRUE(answer.wait());
    // Both sides of the next comparison may be nullopt, and two of those are equal, so a missing
    // token has to stop the test here.
    ASSERT_TRUE(answer.token);
    EXPECT_EQ(lookedUp("token"), answer.token);
    EXPECT_EQ(lookedUp("email"), kEmail);
    EXPECT_EQ(lookedUp("sync"), "sync-ana");
}

TEST_F(KeyringSession, AWriteFailureAfterTheFirstWriteLeavesTheAccountSignedOut) {
    KitParts before(true, &keyring);
    // Leaves another account's three items on the keyring, so the failed sign-in has old values to
    // clear as well as its own first write.
    before.account.signIn("old-token", "bo@example.com", "sync-bo");
    FailingAfterFirstAdd failing(keyring);
    SignInRig rig(nullptr, &failing);
    SignInAnswer answer;
    const std::string link = rig.visit(rig.start(answer));
    KitLog log;
    // Comes after the rig is built and the link is fetched, so the single working add falls within
    // the callback.
    failing.reset();
    rig.parts.kit.signIns().handleBrowserCallback(link);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.token, std::nullopt);
    EXPECT_EQ(answer.error, marivone::MarivoneSignIns::keyringFailedLine);
    EXPECT_FALSE(rig.parts.kit.signedIn());
    EXPECT_EQ(rig.parts.kit.email(), "");
    // Nothing of either account is left beside the other's.
    for (const char* account : {"token", "email", "sync"}) EXPECT_EQ(lookedUp(account), std::nullopt) << account;
    // Exactly one line: a further add would be refused and logged too, so the sign-in gives up at
    // the first failure.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Marivone account keychain write failed: OSStatus -25291"});
}

}  // namespace
}  // namespace orlen::accounttest
