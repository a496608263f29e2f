#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"

namespace orlen {
namespace {

std::vector<std::string> ids(const std::vector<LedgerOp>& ops) {
    std::vector<std::string> out;
    for (const auto& o : ops) out.push_back(o.id);
    return out;
}

TEST(LedgerCompaction, KeepsWinnersAndRecentOps) {
    Ledger ledger("m");
    ledger.apply(test::follow("d", 1, 10, 1));
    ledger.apply(test::follow("d", 4, 20, 1));        // loses to d-5
    ledger.apply(test::follow("d", 5, 30, 1));        // wins followed[1]
    ledger.apply(test::pref("d", 6, 40, "k", JSONValue::boolean(true)));
    ledger.apply(test::pref("d", 7, 50, "k", JSONValue::boolean(false)));
    const auto clock = ledger.clock();
    // A cutoff at or below every op removes nothing.
    EXPECT_EQ(ledger.compact(10), 0u);
    EXPECT_TRUE(ledger.compactedThrough().empty());
    // An op at the cutoff stays.
    EXPECT_EQ(ledger.compact(20), 1u);
    EXPECT_EQ(ids(ledger.ops()), (std::vector<std::string>{"d-4", "d-5", "d-6", "d-7"}));
    EXPECT_EQ(ledger.compactedThrough().at("d"), 1);
    EXPECT_EQ(ledger.compact(1000), 2u);
    EXPECT_EQ(ids(ledger.ops()), (std::vector<std::string>{"d-5", "d-7"}));
    EXPECT_EQ(ledger.compactedThrough().at("d"), 6);
    EXPECT_EQ(ledger.clock(), clock) << "the clock never moves";
    // Every op left is a winner.
    EXPECT_EQ(ledger.compact(1000), 0u);
    EXPECT_EQ(ledger.nextOp(LedgerOpKind::follow, 60, {.show = 2}).id, "m-1");
    EXPECT_NO_THROW(ledger.document().validate());
}

TEST(LedgerCompaction, UnfollowsWaitForTheirDevicesMark) {
    Ledger ledger("m", LedgerDocument({}, {{"d", 5}}, {{"d", 5}}));
    ledger.apply(test::unfollow("d", 7, 10, 1));  // loses to d-9
    ledger.apply(test::follow("d", 8, 11, 2));    // loses to d-10
    ledger.apply(test::follow("d", 9, 12, 1));
    ledger.apply(test::follow("d", 10, 13, 2));
    ASSERT_EQ(ids(ledger.tombstones()), (std::vector<std::string>{"d-7"}));
    // d-8 goes and raises the mark to 8, but only after the choice: d-7 stays.
    EXPECT_EQ(ledger.compact(100), 1u);
    EXPECT_EQ(ledger.compactedThrough().at("d"), 8);
    EXPECT_TRUE(ledger.contains("d-7"));
    // The next compaction with the same cutoff removes it.
    EXPECT_EQ(ledger.compact(100), 1u);
    EXPECT_TRUE(ledger.tombstones().empty());

    // An unfollow whose id holds no counter counts 0 and goes with any cutoff after it.
    Ledger legacy("m");
    legacy.apply(LedgerOp::make("migrate-x", "mac", 1, LedgerOpKind::unfollow, {.show = 3}));
    legacy.apply(test::follow("mac", 2, 2, 3));
    EXPECT_EQ(legacy.compact(2), 1u);
    EXPECT_FALSE(legacy.contains("migrate-x"));
}

TEST(LedgerCompaction, DroppedOpsComeBackWithAMerge) {
    Ledger ledger("m");
    ledger.apply(test::follow("d", 1, 1, 1));
    ledger.apply(test::follow("d", 2, 2, 1));
    LedgerDocument before = ledger.document();
    ASSERT_EQ(ledger.compact(100), 1u);
    EXPECT_EQ(ledger.merge(before), 1u);
    EXPECT_TRUE(ledger.contains("d-1"));
}

}  // namespace
}  // namespace orlen
