#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"

namespace orlen {
namespace {

// The ops array of a canonical document: between `"ops":[` and the closing `]}`.
std::string_view opsArray(std::string_view bytes) {
    const std::string_view open = "\"ops\":[";
    std::size_t start = bytes.find(open);
    EXPECT_NE(start, std::string_view::npos);
    EXPECT_TRUE(bytes.ends_with("]}"));
    start += open.size();
    return bytes.substr(start, bytes.size() - 2 - start);
}

LedgerDocument shuffledDocument(std::vector<LedgerOp> ops, std::mt19937_64& rng) {
    std::shuffle(ops.begin(), ops.end(), rng);
    std::map<std::string, std::int64_t> clock;
    for (const auto& o : ops) clock[o.dev] = std::max(clock[o.dev], o.counter());
    return LedgerDocument(std::move(ops), std::move(clock), {});
}

// 300,000 ops given in random order encode to the same bytes as their first
// 100,000 (which come first in ledger order) followed by the rest: the sort is
// the ledger order at any size, and each op is written the same way.
TEST(LedgerScale, ThreeHundredThousandOpsKeepTheHundredThousandPrefix) {
    std::mt19937_64 rng(68);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    const std::vector<std::string> devices = {"mac-b", "mac-a", "mac-\xc3\xa9", "mac-e\xcc\x81x", "mac-c"};
    std::vector<std::int64_t> counters(devices.size(), 0);
    std::vector<LedgerOp> ops;
    ops.reserve(300000);
    for (int i = 0; i < 300000; ++i) {
        const int d = pick(static_cast<int>(devices.size()));
        const std::int64_t at = 1700000000 + i / 4;  // ties in time across devices
        const std::int64_t counter = ++counters[d];
        switch (pick(4)) {
        case 0: ops.push_back(test::watch(devices[d], counter, at, "netflix", "dark/" + std::to_string(pick(50)), "2024-05-0" + std::to_string(1 + pick(9)), pick(7200))); break;
        case 1: ops.push_back(test::pref(devices[d], counter, at, "q.ep.7.1." + std::to_string(pick(20)), JSONValue::boolean(pick(2)))); break;
        case 2: ops.push_back(test::follow(devices[d], counter, at, 1 + pick(400))); break;
        default: ops.push_back(test::op(devices[d], counter, at, LedgerOpKind::seen, {.show = 1 + pick(400), .s = 1, .e = pick(12)})); break;
        }
    }
    const std::string small = shuffledDocument({ops.begin(), ops.begin() + 100000}, rng).canonicalJSON();
    const LedgerDocument large = shuffledDocument(ops, rng);
    const std::string bytes = large.canonicalJSON();

    const std::string_view smallOps = opsArray(small), largeOps = opsArray(bytes);
    ASSERT_GT(largeOps.size(), smallOps.size());
    EXPECT_TRUE(largeOps.starts_with(smallOps));
    EXPECT_EQ(largeOps[smallOps.size()], ',');
    // Both documents agree before the ops on everything but the clock values.
    EXPECT_TRUE(bytes.starts_with("{\"clock\":{"));
    EXPECT_NE(bytes.find(",\"compactedThrough\":{},\"format\":\"orlenledger2\",\"ops\":["), std::string::npos);

    // Read back the bytes stay; through a ledger (whose document is in order
    // already, its clock keyed by NFC device ids) the ops stay.
    EXPECT_EQ(LedgerDocument::decode(bytes).canonicalJSON(), bytes);
    EXPECT_EQ(opsArray(Ledger("observer", large).document().canonicalJSON()), largeOps);
}

}  // namespace
}  // namespace orlen
