// The handshake budget of addresses with no signed requests, without a
// network: one address's bound, the fair share a phone pairing beside a
// flood keeps, and the ceiling whatever the number of addresses.
#include <gtest/gtest.h>

#include <string>

#include "ControlNetwork/HandshakeBudget.hpp"

namespace orlen {
namespace {

using Budget = HandshakeBudget;
using std::chrono::milliseconds;

const Budget::Time budgetStart = Budget::Time{} + std::chrono::hours(1);

std::string attacker(int i) { return "127.0.0." + std::to_string(2 + i); }

// How many of `tries` handshakes `address` gets, one every `every` from `from`.
int takes(Budget& budget, const std::string& address, int tries, Budget::Time from, milliseconds every = milliseconds(0)) {
    int taken = 0;
    for (int i = 0; i < tries; ++i) taken += budget.take(address, from + i * every);
    return taken;
}

TEST(HandshakeBudget, OneAddressGetsItsBoundEachSecond) {
    Budget budget({.perAddress = 8, .total = 256});
    EXPECT_EQ(takes(budget, "10.0.0.1", 100, budgetStart), 8);
    EXPECT_EQ(takes(budget, "10.0.0.1", 100, budgetStart + milliseconds(999)), 0);
    EXPECT_EQ(takes(budget, "10.0.0.1", 100, budgetStart + milliseconds(1000)), 8) << "a new second";
    EXPECT_EQ(takes(budget, "10.0.0.2", 3, budgetStart + milliseconds(1500)), 3) << "another address has its own";
}

TEST(HandshakeBudget, APhoneBesideAFloodFromFiftyAddressesKeepsItsShare) {
    Budget budget({.perAddress = 64, .total = 256});
    // Second after second, 50 addresses reconnect as fast as they can, all
    // before the phone in each second; the phone tries twice (budgetStart, confirm).
    for (int second = 0; second < 4; ++second) {
        const Budget::Time t = budgetStart + std::chrono::seconds(second);
        int flood = 0;
        for (int round = 0; round < 100; ++round)
            for (int a = 0; a < 50; ++a) flood += budget.take(attacker(a), t + milliseconds(round));
        const int phone = takes(budget, "127.0.0.1", 2, t + milliseconds(500));
        // The first second cannot know the crowd yet; from then on it shares.
        if (second > 0) {
            EXPECT_EQ(phone, 2) << "second " << second;
            EXPECT_LE(flood, 256) << "second " << second;
        }
        EXPECT_LE(flood + phone, 2 * 256) << "second " << second;
    }
}

TEST(HandshakeBudget, ManyAddressesStayUnderTwiceTheTotal) {
    Budget budget({.perAddress = 64, .total = 100});
    int taken = 0;
    for (int i = 0; i < 10000; ++i) taken += budget.take("fd00::" + std::to_string(i), budgetStart + milliseconds(i / 20));
    EXPECT_LE(taken, 200);
    EXPECT_GE(taken, 100);
    // The next second each address takes one at most and the sum stays bounded.
    int next = 0;
    for (int i = 0; i < 10000; ++i) next += budget.take("fd00::" + std::to_string(i), budgetStart + milliseconds(1000));
    EXPECT_LE(next, 200);
}

}  // namespace
}  // namespace orlen
