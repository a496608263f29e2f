/*
 * Runs ServiceLifecycle through begin and finish with plain values, the time of each finish coming
 * from at() and not from a clock. begin() answers true when it starts a run; during a run it
 * answers false and the request is folded into pending. finish() ends the run and answers whether
 * such a request was waiting, with nullopt meaning success and a sentence meaning failure.
 */
#include <gtest/gtest.h>

#include "ServiceState/ServiceLifecycle.hpp"

using orlen::ServiceLifecycle;
using Kind = ServiceLifecycle::Phase::Kind;

namespace {
ServiceLifecycle::Date at(int s) { return ServiceLifecycle::Date(std::chrono::seconds(s)); }
}  // namespace

TEST(ServiceLifecycle, FreshValue) {
    ServiceLifecycle life;
    EXPECT_EQ(life.phase.kind, Kind::idle);
    EXPECT_EQ(life.attempts, 0);
    EXPECT_FALSE(life.pending || life.isWorking() || life.canRetry());
    EXPECT_FALSE(life.problem() || life.lastComplete);
}

TEST(ServiceLifecycle, RequestsDuringARunFoldIntoExactlyOneMore) {
    ServiceLifecycle life;
    EXPECT_TRUE(life.begin());
    EXPECT_FALSE(life.begin());
    EXPECT_FALSE(life.begin());
    // Two refused requests give one true here. attempts stays at 1 and pending is cleared, so
    // finish starts no run itself: the caller has to call begin again.
    EXPECT_TRUE(life.finish(std::nullopt, at(10)));
    EXPECT_EQ(life.attempts, 1);
    EXPECT_EQ(life.phase.kind, Kind::ready);
    EXPECT_EQ(life.lastComplete, at(10));
    EXPECT_FALSE(life.pending);
}

TEST(ServiceLifecycle, FailuresKeepTheLastSuccessAndCanRetry) {
    ServiceLifecycle life;
    life.begin();
    life.finish(std::nullopt, at(5));
    life.begin();
    EXPECT_FALSE(life.finish(std::string("Could not list: offline"), at(9)));
    EXPECT_EQ(life.problem(), "Could not list: offline");
    EXPECT_TRUE(life.canRetry());
    // Still 5 and not 9: a failed finish leaves the time of the last success alone.
    EXPECT_EQ(life.lastComplete, at(5));
    EXPECT_TRUE(life.begin());
    EXPECT_EQ(life.attempts, 3);
    EXPECT_FALSE(life.problem());
    life.finish(std::string(), at(11));  // the empty sentence is still a failure
    EXPECT_EQ(life.problem(), "");
}

TEST(ServiceLifecycle, FinishWithoutBeginAndEquality) {
    ServiceLifecycle a;
    EXPECT_FALSE(a.finish(std::nullopt, at(1)));
    EXPECT_EQ(a.phase.kind, Kind::ready);
    ServiceLifecycle b = a;
    b.lastComplete = at(2);
    EXPECT_NE(a, b);
    ServiceLifecycle f1, f2;
    f1.finish(std::string("x"), at(1));
    f2.finish(std::string("y"), at(1));
    EXPECT_NE(f1, f2);
    // With the same sentence the two compare equal again, so the sentence takes part in equality.
    f2.finish(std::string("x"), at(1));
    EXPECT_EQ(f1, f2);
}
