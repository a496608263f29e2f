// Going back to a savepoint, the ledger's own canonical bytes, and watch
// totals kept beside the operations through every way a ledger changes.
#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerDocument.hpp"

namespace orlen {
namespace {

TEST(LedgerSavepoint, RollbackForgetsEverythingAddedSinceAndNothingBefore) {
    Ledger ledger("m");
    ledger.noteWatch("tv2", "bridge", "2024-01-05", 60, 10);
    ledger.apply(test::follow("n", 3, 11, 7));
    const LedgerDocument before = ledger.document();
    const auto point = ledger.savepoint();

    ledger.noteWatch("tv2", "bridge", "2024-01-05", 30, 12);
    ledger.apply(test::follow("newcomer-é", 9, 5, 8));  // a device first seen after the point, ordered early
    LedgerDocument peer;
    peer.ops = {test::follow("p", 2, 1, 9)};
    peer.clock = {{"p", 40}};
    peer.compactedThrough = {{"p", 30}};
    ASSERT_EQ(ledger.merge(peer), 1u);

    ledger.rollback(point);
    EXPECT_EQ(ledger.document(), before);
    EXPECT_EQ(ledger.canonicalJSON(), before.canonicalJSON());
    EXPECT_FALSE(ledger.contains("newcomer-é-9"));
    // The total and the next id are as if nothing had happened.
    auto next = ledger.noteWatch("tv2", "bridge", "2024-01-05", 5, 13);
    EXPECT_EQ(next.seconds, 65);
    EXPECT_EQ(next.id, "m-2");
    // The device forgotten can come again.
    EXPECT_TRUE(ledger.apply(test::follow("newcomer-é", 9, 5, 8)));
    EXPECT_EQ(ledger.document().ops.front().id, "newcomer-é-9");
}

TEST(LedgerSavepoint, TheLedgersOwnBytesAreItsDocumentsAtEverySize) {
    for (int size : {0, 1, 257}) {
        Ledger ledger("m");
        for (int i = 0; i < size; ++i) {
            // Ties in time across devices, and a decomposed device id.
            ledger.apply(test::watch(i % 3 == 0 ? "d\u0065\u0301v" : "dev" + std::to_string(i % 4), i + 1, i / 3, "tv",
                                     "show " + std::to_string(i % 7), "2024-01-0" + std::to_string(1 + i % 9), i));
        }
        EXPECT_EQ(ledger.canonicalJSON(), ledger.document().canonicalJSON()) << size;
    }
}

// Ops are held in blocks of a few hundred: a savepoint, a merge and a copy
// that each fall in the middle of one must still see exactly their own ops.
TEST(LedgerSavepoint, RollbackAndCopiesAcrossManyBlocksOfOps) {
    auto many = [](const std::string& dev, int from, int count) {
        LedgerDocument doc;
        for (int i = from; i < from + count; ++i)
            doc.ops.push_back(test::watch(dev, i, i, "tv", "show " + std::to_string(i % 5), "2024-01-01", i));
        doc.clock = {{dev, from + count - 1}};
        return doc;
    };
    Ledger ledger("m");
    ASSERT_EQ(ledger.merge(many("a", 1, 300)), 300u);
    const LedgerDocument before = ledger.document();
    const auto point = ledger.savepoint();
    ASSERT_EQ(ledger.merge(many("b", 1, 700)), 700u);
    Ledger copy = ledger;
    ledger.rollback(point);
    EXPECT_EQ(ledger.document(), before);
    EXPECT_FALSE(ledger.contains("b-1"));
    EXPECT_TRUE(ledger.contains("a-300"));
    // The copy keeps everything and grows on its own.
    EXPECT_EQ(copy.opCount(), 1000u);
    EXPECT_TRUE(copy.contains("b-700"));
    EXPECT_EQ(copy.merge(many("a", 250, 100)), 49u);  // a-301 to a-349
    EXPECT_EQ(ledger.opCount(), 300u);
    EXPECT_EQ(Ledger("m", copy.document()).canonicalJSON(), copy.canonicalJSON());
}

TEST(LedgerSavepoint, OwnWatchTotalsFollowLoadingMergingAndCompaction) {
    Ledger first("m");
    first.noteWatch("tv2", "bridge", "2024-01-05", 60, 10);
    first.noteWatch("tv2", "bridge", "2024-01-05", 40, 20);
    // A ledger built from that document, or merging it, knows the total.
    Ledger loaded("m", first.document());
    EXPECT_EQ(loaded.noteWatch("tv2", "bridge", "2024-01-05", 1, 30).seconds, 101);
    Ledger merged("m");
    merged.merge(first.document());
    EXPECT_EQ(merged.noteWatch("tv2", "bridge", "2024-01-05", 2, 30).seconds, 102);
    // Compaction drops the smaller running total; the winner stays and counts.
    EXPECT_GE(first.compact(1000), 1u);
    EXPECT_EQ(first.noteWatch("tv2", "bridge", "2024-01-05", 3, 2000).seconds, 103);
}

}  // namespace
}  // namespace orlen
