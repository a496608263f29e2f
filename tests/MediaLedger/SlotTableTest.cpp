// The ledger's id index: slots found by hash and the caller's own comparison,
// through growth, copies and the huge-page storage of large tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MediaLedger/SlotTable.hpp"

using namespace orlen;

namespace {

// Looks every key up; the index of the first key found at the wrong slot or
// missing, or -1.
long firstMiss(const SlotTable& table, const std::vector<std::string>& keys, const std::vector<std::uint64_t>& hashes) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto slot = table.find(hashes[i], [&](std::uint32_t s) { return keys[s] == keys[i]; });
        if (slot != i) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

TEST(SlotTable, LargeTableGrowsAndCopiesWithEveryKeyInPlace) {
    // 300k keys: the table passes 2 MiB (its own huge-page mapping) and
    // doubles twice while they are added one by one.
    std::vector<std::string> keys;
    std::vector<std::uint64_t> hashes;
    for (int i = 0; i < 300000; ++i) {
        keys.push_back("mac-1a2b3c4d5e6f-0123ab-" + std::to_string(i));
        hashes.push_back(hashText(keys.back()));
    }
    SlotTable table;
    for (std::uint32_t i = 0; i < keys.size(); ++i) table.insert(hashes[i], i);
    EXPECT_EQ(table.size(), keys.size());
    EXPECT_EQ(firstMiss(table, keys, hashes), -1);

    SlotTable copy = table;
    table.clear();
    EXPECT_EQ(table.find(hashes[0], [](std::uint32_t) { return true; }), SlotTable::kNone);
    copy.reserve(keys.size() * 4);  // one more doubling, of a copy
    EXPECT_EQ(firstMiss(copy, keys, hashes), -1);
    std::string absent = "mac-1a2b3c4d5e6f-0123ab-300000";
    EXPECT_EQ(copy.find(hashText(absent), [&](std::uint32_t s) { return keys[s] == absent; }), SlotTable::kNone);
}

TEST(SlotTable, ATableThreeQuartersFullFindsEveryKey) {
    // The table grows only past three quarters: 98,304 keys fill one of
    // 131,072 entries to exactly that, where runs of taken entries are long.
    std::vector<std::string> keys;
    std::vector<std::uint64_t> hashes;
    for (int i = 0; i < 98304; ++i) {
        keys.push_back("mac-77aa01bc99de-0123ab-" + std::to_string(i));
        hashes.push_back(hashText(keys.back()));
    }
    SlotTable table;
    table.reserve(65535);
    for (std::uint32_t i = 0; i < keys.size(); ++i) table.insert(hashes[i], i);
    EXPECT_EQ(firstMiss(table, keys, hashes), -1);
    for (int i = 98304; i < 98404; ++i) {
        std::string absent = "mac-77aa01bc99de-0123ab-" + std::to_string(i);
        ASSERT_EQ(table.find(hashText(absent), [&](std::uint32_t s) { return keys[s] == absent; }), SlotTable::kNone);
    }
}

TEST(SlotTable, EqualHashesAreToldApartByTheCallersComparison) {
    // Every key under one hash: each search walks the whole run and only the
    // comparison decides.
    const std::vector<std::string> keys = {"a", "b", "c", "d", "e"};
    SlotTable table;
    bool inserted = false;
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        auto slot = table.findOrInsert(42, i, [&](std::uint32_t s) { return keys[s] == keys[i]; }, inserted);
        EXPECT_TRUE(inserted);
        EXPECT_EQ(slot, i);
    }
    auto again = table.findOrInsert(42, 99, [&](std::uint32_t s) { return keys[s] == "c"; }, inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(again, 2u);
    EXPECT_EQ(table.find(42, [&](std::uint32_t s) { return keys[s] == "f"; }), SlotTable::kNone);
}
