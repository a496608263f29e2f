#pragma once
// Small builders for ledger operations used across the ledger's tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerError.hpp"

namespace orlen::test {

inline LedgerOp op(std::string dev, std::int64_t counter, std::int64_t at, LedgerOpKind kind, LedgerOpFields f = {}) {
    std::string id = dev + "-" + std::to_string(counter);
    return LedgerOp::make(std::move(id), std::move(dev), at, kind, std::move(f));
}
inline LedgerOp follow(std::string dev, std::int64_t counter, std::int64_t at, std::int64_t show) {
    return op(std::move(dev), counter, at, LedgerOpKind::follow, {.show = show});
}
inline LedgerOp unfollow(std::string dev, std::int64_t counter, std::int64_t at, std::int64_t show) {
    return op(std::move(dev), counter, at, LedgerOpKind::unfollow, {.show = show});
}
inline LedgerOp watch(std::string dev, std::int64_t counter, std::int64_t at, std::string channel, std::string key,
                      std::string day, std::int64_t seconds) {
    return op(std::move(dev), counter, at, LedgerOpKind::watch,
              {.channel = channel, .seconds = seconds, .day = day, .key = key});
}
inline LedgerOp pref(std::string dev, std::int64_t counter, std::int64_t at, std::string key, JSONValue value) {
    return op(std::move(dev), counter, at, LedgerOpKind::pref, {.key = key, .value = value});
}

// An observer's ledger that has applied OPS (each must apply).
inline Ledger with(std::initializer_list<LedgerOp> ops) {
    Ledger ledger("observer");
    for (const auto& o : ops) EXPECT_TRUE(ledger.apply(o)) << o.id;
    return ledger;
}

// The description of the LedgerError that `f` throws, or "" when it throws none.
template <typename F>
std::string ledgerRefusal(F&& f) {
    try {
        f();
    } catch (const LedgerError& e) {
        return e.description();
    }
    return "";
}

}  // namespace orlen::test
