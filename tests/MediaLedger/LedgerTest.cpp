#include <algorithm>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/JsonCursor.hpp"

namespace orlen {
namespace {

using test::ledgerRefusal;

TEST(Ledger, MintingStartsAtOneAndFollowsTheClock) {
    Ledger ledger("den-mac");
    LedgerOp first = ledger.nextOp(LedgerOpKind::follow, 100, {.show = 1399});
    EXPECT_EQ(first.id, "den-mac-1");
    EXPECT_EQ(first.dev, "den-mac");
    EXPECT_EQ(ledger.clock().at("den-mac"), 1);
    EXPECT_TRUE(ledger.contains("den-mac-1"));

    // A document whose clock runs ahead of its ops: minting continues after the clock.
    LedgerDocument doc({test::follow("den-mac", 1, 1, 1), test::follow("den-mac", 3, 2, 2)}, {{"den-mac", 9}}, {});
    Ledger built("den-mac", doc);
    EXPECT_EQ(built.nextOp(LedgerOpKind::follow, 5, {.show = 3}).id, "den-mac-10");
    // Merging it elsewhere moves the clock only with the ops taken in.
    Ledger other("x");
    EXPECT_EQ(other.merge(doc), 2u);
    EXPECT_EQ(other.clock().at("den-mac"), 3);
}

TEST(Ledger, ApplyKeepsTheFirstCopyOfAnID) {
    Ledger ledger("m");
    LedgerOp a = test::follow("d", 4, 10, 1);
    EXPECT_TRUE(ledger.apply(a));
    EXPECT_FALSE(ledger.apply(a));
    LedgerOp changed = a;
    changed.show = 2;
    EXPECT_FALSE(ledger.apply(changed));
    ASSERT_EQ(ledger.opCount(), 1u);
    EXPECT_EQ(ledger.ops()[0], a);
    EXPECT_EQ(ledger.clock().at("d"), 4);
    // A refused op changes nothing.
    EXPECT_EQ(ledgerRefusal([&] { ledger.apply(test::op("d", 5, 1, LedgerOpKind::follow)); }),
              "malformed op \"d-5\": follow needs show");
    EXPECT_EQ(ledger.opCount(), 1u);
    EXPECT_EQ(ledger.clock().at("d"), 4);
}

TEST(Ledger, AnOpCannotTakeTheIDThisDeviceMintsNext) {
    Ledger ledger("den-mac");
    ledger.nextOp(LedgerOpKind::follow, 1, {.show = 1});
    // Another device's op under this device's next id would make the next mint
    // an op the ledger does not hold; it is refused at the door.
    LedgerOp squatter = LedgerOp::make("den-mac-2", "other", 2, LedgerOpKind::follow, {.show = 2});
    EXPECT_EQ(ledgerRefusal([&] { ledger.apply(squatter); }),
              "malformed op \"den-mac-2\": id must be its dev, \"-\" and a counter of at least 1");
    EXPECT_THROW(ledger.merge(LedgerDocument({squatter}, {}, {})), LedgerError);
    LedgerOp next = ledger.nextOp(LedgerOpKind::follow, 3, {.show = 3});
    EXPECT_EQ(next.id, "den-mac-2");
    ASSERT_EQ(ledger.ops().back(), next);

    // Legacy import ids are not device counters; when one happens to be this
    // device's next id, minting steps past it rather than return an op it does not hold.
    Ledger migrateDevice("migrate");
    LedgerOp legacy = LedgerOp::make("migrate-1", "mac", 1, LedgerOpKind::follow, {.show = 1});
    ASSERT_TRUE(migrateDevice.apply(legacy));
    LedgerOp minted = migrateDevice.nextOp(LedgerOpKind::follow, 2, {.show = 2});
    EXPECT_EQ(minted.id, "migrate-2");
    auto held = migrateDevice.ops();
    EXPECT_NE(std::find(held.begin(), held.end(), minted), held.end());
}

TEST(Ledger, CountersStopBeforeTheLargest64BitValue) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    Ledger ledger("m");
    EXPECT_THROW(ledger.apply(LedgerOp::make("m-" + std::to_string(kMax), "m", 1, LedgerOpKind::follow, {.show = 1})),
                 LedgerError);
    ASSERT_TRUE(ledger.apply(LedgerOp::make("m-" + std::to_string(kMax - 1), "m", 1, LedgerOpKind::follow, {.show = 1})));
    EXPECT_EQ(ledgerRefusal([&] { ledger.nextOp(LedgerOpKind::follow, 2, {.show = 2}); }),
              "corrupt blob: clock for m has no counter left");
    EXPECT_EQ(ledger.opCount(), 1u);
    // A clock from a stored document at the largest value refuses minting the same way.
    Ledger full("m", LedgerDocument({}, {{"m", kMax}}, {}));
    EXPECT_THROW(full.nextOp(LedgerOpKind::follow, 2, {.show = 2}), LedgerError);
    EXPECT_EQ(full.opCount(), 0u);
}

TEST(Ledger, MergeChecksEverythingFirstAndTakesTheUnion) {
    LedgerDocument twice({test::follow("a", 1, 1, 1), test::follow("a", 1, 2, 2)}, {}, {});
    Ledger ledger("m");
    EXPECT_EQ(ledgerRefusal([&] { ledger.merge(twice); }), "duplicate op id \"a-1\" in one document");
    EXPECT_EQ(ledger.opCount(), 0u);
    // Building from it keeps the later copy.
    Ledger built("m", twice);
    ASSERT_EQ(built.opCount(), 1u);
    EXPECT_EQ(built.ops()[0].show, 2);

    LedgerDocument otherFormat({test::follow("a", 1, 1, 1)}, {}, {});
    otherFormat.format = "ledger1";
    EXPECT_THROW(ledger.merge(otherFormat), LedgerError);
    EXPECT_EQ(Ledger("m", otherFormat).opCount(), 1u);

    LedgerDocument a({test::follow("a", 1, 1, 1), test::follow("a", 2, 3, 2)}, {}, {});
    LedgerDocument b({test::follow("b", 1, 2, 3), test::follow("a", 2, 3, 2)}, {}, {});
    Ledger ab("x"), ba("x");
    EXPECT_EQ(ab.merge(a), 2u);
    EXPECT_EQ(ab.merge(b), 1u);
    EXPECT_EQ(ba.merge(b), 2u);
    EXPECT_EQ(ba.merge(a), 1u);
    EXPECT_EQ(ab.document(), ba.document());
    EXPECT_EQ(ab.merge(a), 0u);

    // Bytes: the decoder's error for JSON that is no document.
    EXPECT_THROW(ledger.merge(std::string_view("{")), JsonDecodingError);
    EXPECT_EQ(ledger.merge(std::string_view(a.canonicalJSON())), 2u);
}

// A merge checks each op as it goes and holds the new ones at once, so a
// fault late in a document must take back everything it added before: the
// ops, the index, the device list, the clocks and this device's watch totals.
TEST(Ledger, AMergeThatFailsPartWayLeavesTheLedgerAsItWas) {
    const LedgerOp held = test::follow("a", 1, 1, 1);
    const LedgerOp fresh = test::follow("n", 1, 5, 2);
    const LedgerOp ownWatch = test::watch("m", 7, 6, "netflix", "dark", "2024-01-01", 500);
    const LedgerOp broken = test::op("n", 2, 7, LedgerOpKind::follow);  // follow without a show
    struct Case {
        const char* name;
        LedgerDocument document;
        const char* refusal;
    };
    const Case cases[] = {
        {"a malformed op after new ones", LedgerDocument({fresh, ownWatch, held, broken}, {}, {}),
         "malformed op \"n-2\": follow needs show"},
        {"a new id twice", LedgerDocument({fresh, ownWatch, fresh}, {}, {}), "duplicate op id \"n-1\" in one document"},
        {"a held id twice", LedgerDocument({held, fresh, ownWatch, held}, {}, {}),
         "duplicate op id \"a-1\" in one document"},
        {"a mark above its clock after good ops", LedgerDocument({fresh, ownWatch}, {{"n", 1}}, {{"n", 2}}),
         "corrupt blob: compactedThrough for n (2) exceeds its clock (1)"},
    };
    for (const auto& c : cases) {
        for (bool moving : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (moving ? ", moved in" : ", copied in"));
            Ledger ledger("m");
            ASSERT_TRUE(ledger.apply(held));
            ledger.noteWatch("netflix", "dark", "2024-01-01", 100, 2);
            const std::string before = ledger.canonicalJSON();
            LedgerDocument document = c.document;
            EXPECT_EQ(ledgerRefusal([&] { moving ? ledger.merge(std::move(document)) : ledger.merge(document); }),
                      c.refusal);
            EXPECT_EQ(ledger.canonicalJSON(), before);
            EXPECT_FALSE(ledger.contains("n-1"));
            EXPECT_TRUE(ledger.contains("a-1"));
            // The watch total is still the ledger's own 100, not the refused 500.
            EXPECT_EQ(*ledger.noteWatch("netflix", "dark", "2024-01-01", 1, 3).seconds, 101);
            // The good ops still merge afterwards, in their place.
            EXPECT_EQ(ledger.merge(LedgerDocument({held, fresh}, {}, {})), 1u);
            EXPECT_TRUE(ledger.contains("n-1"));
            EXPECT_NO_THROW(ledger.document().validate());
        }
    }
    // Moving the ops in merges the same as copying them.
    LedgerDocument peer({fresh, held, ownWatch}, {}, {});
    Ledger copying("m"), moving("m");
    ASSERT_TRUE(copying.apply(held));
    ASSERT_TRUE(moving.apply(held));
    EXPECT_EQ(copying.merge(peer), 2u);
    EXPECT_EQ(moving.merge(LedgerDocument(peer)), 2u);
    EXPECT_EQ(copying.document(), moving.document());
}

TEST(Ledger, MergedMarksKeepTheClockAheadOfThem) {
    // A peer compacted every op of device d through counter 5: its document
    // carries the mark but no op of d.
    Ledger ledger("d");
    LedgerDocument peer({test::follow("e", 1, 1, 1)}, {{"d", 5}, {"e", 1}}, {{"d", 5}});
    ASSERT_EQ(ledger.merge(peer), 1u);
    EXPECT_EQ(ledger.compactedThrough().at("d"), 5);
    // Ids d-1..d-5 were used elsewhere; minting must not reuse them, and the
    // ledger's own document must stay valid (no mark above its clock).
    EXPECT_EQ(ledger.nextOp(LedgerOpKind::follow, 2, {.show = 2}).id, "d-6");
    EXPECT_NO_THROW(ledger.document().validate());
}

TEST(Ledger, WatchTotalsRunPerDeviceKeyAndDay) {
    Ledger ledger("m");
    EXPECT_EQ(ledger.noteWatch("tv2", "the bridge", "2024-01-05", 60, 1).seconds, 60);
    EXPECT_EQ(ledger.noteWatch("tv2", "the bridge", "2024-01-05", 30, 2).seconds, 90);
    EXPECT_EQ(ledger.noteWatch("tv2", "the bridge", "2024-01-06", 10, 3).seconds, 10);
    // Other devices never add to this device's total.
    ledger.apply(test::watch("n", 1, 4, "tv2", "the bridge", "2024-01-05", 1000));
    EXPECT_EQ(ledger.noteWatch("tv2", "the bridge", "2024-01-05", 1, 5).seconds, 91);
    // The largest recorded total counts, not the latest.
    ledger.apply(test::watch("m", 50, 6, "tv2", "the bridge", "2024-01-05", 20));
    EXPECT_EQ(ledger.noteWatch("tv2", "the bridge", "2024-01-05", 9, 7).seconds, 100);
    // "a|b" + "c" and "a" + "b|c" share one watch key.
    EXPECT_EQ(Ledger::watchKey("tv2", "the bridge"), "tv2|the bridge");
    ledger.noteWatch("a|b", "c", "2024-01-05", 5, 8);
    EXPECT_EQ(ledger.noteWatch("a", "b|c", "2024-01-05", 5, 9).seconds, 10);
    auto totals = ledger.deviceTotals();
    EXPECT_EQ(totals["m"]["tv2|the bridge"]["2024-01-05"], 100);
    EXPECT_EQ(totals["n"]["tv2|the bridge"]["2024-01-05"], 1000);
    EXPECT_EQ(totals["m"]["a|b|c"]["2024-01-05"], 10);

    const std::size_t before = ledger.opCount();
    EXPECT_EQ(ledgerRefusal([&] { ledger.noteWatch("tv2", "the bridge", "2024-01-06", -11, 10); }),
              "malformed op \"m-" + std::to_string(ledger.clock().at("m") + 1) + "\": seconds must be >= 0");
    EXPECT_NE(ledgerRefusal([&] { ledger.noteWatch("tv2", "", "2024-01-06", 1, 10); }).find("watch needs key"),
              std::string::npos);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    EXPECT_NE(ledgerRefusal([&] { ledger.noteWatch("tv2", "the bridge", "2024-01-05", kMax, 10); }).find("would pass"),
              std::string::npos);
    EXPECT_EQ(ledger.opCount(), before);
}

// Five devices, 20,000 ops of every kind with many equal times, split among
// copies and merged in random orders: every copy ends with the same bytes and
// the same state.
TEST(Ledger, MergeOrderDoesNotMatter) {
    std::mt19937_64 rng(20261213);
    const std::vector<std::string> devices = {"alpha-mac", "beta", "caf\xc3\xa9-mac", "d-local", "e"};
    std::vector<std::int64_t> counters(devices.size(), 0);
    std::vector<LedgerOp> all;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    for (int i = 0; i < 20000; ++i) {
        int d = pick(5);
        std::int64_t counter = ++counters[d];
        std::int64_t at = pick(40);  // few distinct times: many ties
        std::int64_t show = 1 + pick(12);
        LedgerOpFields f;
        LedgerOpKind kind = static_cast<LedgerOpKind>(pick(6));
        switch (kind) {
        case LedgerOpKind::follow:
            f.show = show;
            if (pick(2)) f.seed = FollowedShowSeed{"show " + std::to_string(show), "ch" + std::to_string(pick(3)),
                                                  pick(2) ? std::optional<std::string>("/p.jpg") : std::nullopt, "search"};
            break;
        case LedgerOpKind::unfollow: f.show = show; break;
        case LedgerOpKind::seen:
            f.show = show;
            if (pick(2)) f.s = pick(4);
            if (pick(2)) f.e = pick(20);
            if (!f.s && !f.e) f.url = "https://x/" + std::to_string(pick(5));
            break;
        case LedgerOpKind::watch:
            f.channel = "ch" + std::to_string(pick(3));
            f.key = "title " + std::to_string(pick(4));
            f.day = "2024-01-0" + std::to_string(1 + pick(3));
            f.seconds = pick(500);
            break;
        case LedgerOpKind::reorder:
            f.order = std::vector<std::string>{"a", "b"};
            if (pick(2)) std::swap((*f.order)[0], (*f.order)[1]);
            if (pick(2)) f.hidden = std::vector<std::string>{"c"};
            break;
        case LedgerOpKind::pref:
            f.key = "k" + std::to_string(pick(6));
            f.value = pick(2) ? JSONValue::boolean(pick(2)) : JSONValue::number(pick(100) / 8.0);
            break;
        }
        all.push_back(LedgerOp::make(devices[d] + "-" + std::to_string(counter), devices[d], at, kind, std::move(f)));
    }
    // Eight overlapping parts: every op lands in at least one.
    const int parts = 8;
    std::vector<std::vector<LedgerOp>> split(parts);
    for (const auto& o : all) {
        split[pick(parts)].push_back(o);
        if (pick(3) == 0) split[pick(parts)].push_back(o);
    }
    std::vector<LedgerDocument> docs;
    for (auto& part : split) {
        std::sort(part.begin(), part.end(), [](const LedgerOp& a, const LedgerOp& b) { return a.id < b.id; });
        part.erase(std::unique(part.begin(), part.end()), part.end());
        std::shuffle(part.begin(), part.end(), rng);
        docs.emplace_back(part, std::map<std::string, std::int64_t>{}, std::map<std::string, std::int64_t>{});
    }
    std::string firstBytes;
    LedgerState firstState;
    for (int round = 0; round < 4; ++round) {
        std::vector<int> order(parts);
        for (int i = 0; i < parts; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        Ledger ledger("observer");
        std::size_t added = 0;
        for (int i : order) {
            if (round % 2 == 1) {
                added += ledger.merge(std::string_view(docs[i].canonicalJSON()));
            } else {
                added += ledger.merge(docs[i]);
            }
        }
        EXPECT_EQ(added, all.size());
        for (int i : order) EXPECT_EQ(ledger.merge(docs[i]), 0u);
        std::string bytes = ledger.document().canonicalJSON();
        LedgerState state = ledger.materialize();
        if (round == 0) {
            firstBytes = bytes;
            firstState = state;
            // The canonical list is in ledger order.
            auto ops = ledger.ops();
            for (std::size_t i = 1; i < ops.size(); ++i) ASSERT_TRUE(LedgerOp::ordered(ops[i - 1], ops[i])) << i;
        } else {
            EXPECT_EQ(bytes, firstBytes) << "round " << round;
            EXPECT_EQ(state, firstState) << "round " << round;
        }
    }
    // One op at a time in a random order gives the same bytes too.
    auto shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    Ledger oneByOne("observer");
    for (const auto& o : shuffled) ASSERT_TRUE(oneByOne.apply(o));
    EXPECT_EQ(oneByOne.document().canonicalJSON(), firstBytes);
    EXPECT_EQ(oneByOne.materialize(), firstState);
    // And a ledger built from its own document is the same ledger.
    Ledger rebuilt("observer", LedgerDocument::decode(firstBytes));
    EXPECT_EQ(rebuilt.document().canonicalJSON(), firstBytes);
}

TEST(Ledger, CanonicallyEquivalentDeviceIDsAreOneDevice) {
    // Precomposed and decomposed e-acute, met in either order, by applying
    // and by merging: one device, keyed by its NFC form.
    const std::string composed = "caf\xc3\xa9", decomposed = "cafe\xcc\x81";
    for (const auto& first : {composed, decomposed}) {
        const std::string& second = first == composed ? decomposed : composed;
        Ledger ledger("m");
        ledger.apply(test::watch(first, 1, 10, "tv", "news", "2024-05-01", 60));
        ledger.apply(test::watch(second, 2, 10, "tv", "news", "2024-05-01", 120));
        ledger.apply(test::watch(first, 3, 11, "tv", "news", "2024-05-02", 30));
        EXPECT_EQ(ledger.merge(LedgerDocument({test::watch(second, 4, 9, "tv", "news", "2024-05-01", 90),
                                               test::watch(first, 5, 12, "tv", "news", "2024-05-02", 45)},
                                              {}, {})),
                  2u);
        EXPECT_EQ(ledger.clock(), (Ledger::Counters{{composed, 5}})) << first;
        const auto totals = ledger.deviceTotals();
        ASSERT_EQ(totals.size(), 1u) << first;
        EXPECT_EQ(totals.begin()->first, composed);
        EXPECT_EQ(totals.begin()->second.at("tv|news").at("2024-05-01"), 120);
        // One device: ops of one second go by counter.
        std::vector<std::int64_t> counters;
        for (const auto& op : ledger.ops()) counters.push_back(op.counter());
        EXPECT_EQ(counters, (std::vector<std::int64_t>{4, 1, 2, 3, 5})) << first;
    }
}

TEST(Ledger, CopiesAreIndependent) {
    Ledger a("m");
    a.nextOp(LedgerOpKind::follow, 1, {.show = 1});
    Ledger b = a;
    b.nextOp(LedgerOpKind::follow, 2, {.show = 2});
    EXPECT_EQ(a.opCount(), 1u);
    EXPECT_EQ(b.opCount(), 2u);
    EXPECT_TRUE(b.contains("m-1"));
    EXPECT_FALSE(a.contains("m-2"));
}

}  // namespace
}  // namespace orlen
