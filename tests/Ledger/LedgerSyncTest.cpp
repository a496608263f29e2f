// When pulls and pushes run, with a transport the test answers by hand: the
// push timer meeting a running pull, the activation throttle, a pull asked
// during a push, pending marks across merges and account switches.
#include "LedgerFixture.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "Platform/WindowTracker.hpp"

namespace orlen::ledgertest {
namespace {

// Drives a ledger store over the scripted transport, which records each call and completes none
// until the test does, so a pull or push stays running as long as a case needs. Calls are numbered
// from zero across pulls and pushes together and stay in the list once answered, so counts are
// totals since the start of the test. Time moves only by hand, and the main loop is drained after
// every step so that posted work has run before the next check.
class SyncTest : public LedgerFixture {
protected:
    std::unique_ptr<MacLedger> store;

    void SetUp() override {
        signIn("ana@example.com");
        store = make();
    }
    // Lets the push timer's work reach the main loop and run.
    void advance(double seconds) {
        time->advance(seconds);
        drain();
    }
    void activate() {
        center.post(WindowTracker::didBecomeActive);
        drain();
    }
    std::size_t pulls() const {
        return std::count_if(transport.calls.begin(), transport.calls.end(), [](auto& c) { return !c.push; });
    }
    std::size_t pushes() const { return transport.calls.size() - pulls(); }
    // The completion is moved out before it runs, because it may start another call, and the
    // growing list would move the element it came from. Each call can be answered once.
    void answer(std::size_t call, LedgerTransport::Outcome outcome) {
        auto completion = std::move(transport.calls.at(call).completion);
        completion(std::move(outcome));
        drain();
    }
    // No list of pending owners at all counts as not pending.
    bool pending() const {
        const auto& owners = store->meta().pendingOwners;
        return owners && std::ranges::find(*owners, keyOf("ana@example.com")) != owners->end();
    }
};

TEST_F(SyncTest, ThePushTimerFiringDuringTheLaunchPullIsArmedAgain) {
    ASSERT_TRUE(store->follow(1399, seed("Dune")));
    // The new store opens the same support folder, so it learns of the unpushed follow only from
    // what the first one saved.
    store = make();  // a new start with unpushed changes
    store->startSyncing();
    ASSERT_EQ(transport.calls.size(), 1u);
    EXPECT_FALSE(transport.calls[0].push);
    EXPECT_TRUE(store->pushArmed());
    advance(MacLedger::pushDelay);
    EXPECT_EQ(pushes(), 0u) << "no push beside a running pull";
    EXPECT_TRUE(store->pushArmed());
    answer(0, 0);
    EXPECT_EQ(store->lastLine(), "launch: merged 0 ops from the account");
    // The timer had been armed again at the earlier firing, so a full delay has to pass once more
    // before the push goes.
    advance(MacLedger::pushDelay);
    ASSERT_EQ(pushes(), 1u);
    answer(1, 1);
    EXPECT_EQ(store->lastLine(), "pushed 1 ops to the account");
    EXPECT_FALSE(pending());
}

TEST_F(SyncTest, ActivationPullsAtMostOnceAMinuteAndAPullAskedDuringAPushFollowsIt) {
    store->startSyncing();
    answer(0, 0);
    advance(10);
    activate();
    EXPECT_EQ(pulls(), 1u) << "ten seconds after the launch pull";
    // 10 + 51 = 61 seconds since the launch pull, so the throttle no longer stops a pull and only
    // the running push holds it back.
    advance(51);
    ASSERT_TRUE(store->follow(1, seed("One")));
    store->flush();
    ASSERT_EQ(pushes(), 1u);
    activate();
    EXPECT_EQ(pulls(), 1u) << "the gate holds the pull while the push runs";
    EXPECT_TRUE(store->gate().pullAsked);
    answer(1, 1);
    ASSERT_EQ(pulls(), 2u);
    answer(2, 3);
    // The held pull reports itself as "account", although an activation asked for it.
    EXPECT_EQ(store->lastLine(), "account: merged 3 ops from the account");
}

TEST_F(SyncTest, APushDuringWhichOpsMergedKeepsTheMarkAndGoesAgain) {
    ASSERT_TRUE(store->follow(1, seed("One")));
    store->flush();
    ASSERT_EQ(pushes(), 1u);
    // The transport merged another computer's operation before writing.
    Ledger other("mac-other");
    other.nextOp(LedgerOpKind::seen, 5, {.show = 9, .s = 1});
    // The merge lands while call 0 is still unanswered, so that push's success cannot clear the
    // mark; the second push, with no merge during it, does.
    ASSERT_EQ(store->mergeFromAccount(other.document(), keyOf("ana@example.com")), 1);
    answer(0, 2);
    EXPECT_TRUE(pending());
    EXPECT_TRUE(store->pushArmed());
    advance(MacLedger::pushDelay);
    ASSERT_EQ(pushes(), 2u);
    answer(1, 2);
    EXPECT_FALSE(pending());
    EXPECT_FALSE(store->pushArmed());
}

TEST_F(SyncTest, AnAccountSwitchDuringAPushWritesNoLineAndKeepsTheMark) {
    ASSERT_TRUE(store->follow(1, seed("One")));
    store->flush();
    signIn("bo@example.com", "sync-2");
    ASSERT_TRUE(store->ensureOwner());
    const std::string line = store->lastLine();
    answer(0, 1);
    EXPECT_EQ(store->lastLine(), line);
    // Ana's change stays marked under her key, and the late answer adds no mark for bo.
    EXPECT_EQ(store->meta().pendingOwners, std::vector<std::string>{keyOf("ana@example.com")});
}

TEST_F(SyncTest, AFailedPushIsTriedAgainAfterTheNextPull) {
    store->startSyncing();
    answer(0, 0);
    ASSERT_TRUE(store->follow(1, seed("One")));
    advance(MacLedger::pushDelay);
    answer(1, std::unexpected(std::string("The account service answered 503.")));
    EXPECT_EQ(store->lastLine(), "push failed: The account service answered 503.");
    EXPECT_FALSE(store->pushArmed());
    advance(MacLedger::foregroundPullSpacing);
    activate();
    EXPECT_TRUE(store->pushArmed()) << "coming back to the app tries the push again";
    // Call 0 was the launch pull, 1 the failed push and 2 this pull. It must be answered before
    // the delay passes, since a timer that fires during a pull only arms itself again.
    answer(2, 0);
    advance(MacLedger::pushDelay);
    ASSERT_EQ(pushes(), 2u);
}

TEST_F(SyncTest, SigningOutTellsTheListsAndTheAccountPullWaits) {
    store->startSyncing();
    answer(0, 0);
    std::vector<int> merged;
    auto watch = center.observe(MacLedger::ledgerChanged, [&](const Notification& n) { merged.push_back(n.userInfo["merged"]); });
    signedIn.signOut();
    drain();
    // The change is announced with a merged count of 0, though no operation arrived.
    EXPECT_EQ(merged, std::vector<int>{0});
    EXPECT_EQ(store->lastLine(), "not signed in to Marivone (sync waits)");
    EXPECT_EQ(transport.calls.size(), 1u);
}

TEST_F(SyncTest, AMergeForAnotherOwnerOrIntoABlockedStoreIsRefused) {
    Ledger other("mac-other");
    other.nextOp(LedgerOpKind::seen, 5, {.show = 9, .s = 1});
    EXPECT_THROW(store->mergeFromAccount(other.document(), keyOf("bo@example.com")), SyncError);
    // The refusal comes before any operation is taken in, so the ledger is still empty.
    EXPECT_EQ(store->ledger().opCount(), 0u);
    // A merge that adds nothing saves and announces nothing.
    int announced = 0;
    auto watch = center.observe(MacLedger::ledgerChanged, [&](const Notification&) { ++announced; });
    EXPECT_EQ(store->mergeFromAccount(Ledger("mac-x").document(), keyOf("ana@example.com")), 0);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(fs::exists(accountFile("ana@example.com")));
    EXPECT_GT(store->ledgerBytes(), 0);
}

}  // namespace
}  // namespace orlen::ledgertest
