#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "Platform/ThreadPriority.hpp"

namespace orlen {
namespace {

struct Scheduling {
    int policy = -1;
    int nice = 0;
};

Scheduling ofThisThread() {
    Scheduling s;
    s.policy = ::sched_getscheduler(0);
    errno = 0;
    s.nice = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    return s;
}

// Each call changes the thread that makes it and no other: the thread that
// draws frames keeps its place whatever a network or background thread asks.
TEST(ThreadPriority, EachCallChangesTheCallingThreadAlone) {
    const Scheduling before = ofThisThread();
    ASSERT_EQ(before.policy, SCHED_OTHER);

    Scheduling batched, both;
    std::thread([&] {
        ThreadPriority::batch();
        batched = ofThisThread();
        ThreadPriority::background(19);
        both = ofThisThread();
    }).join();
    EXPECT_EQ(batched.policy, SCHED_BATCH);
    EXPECT_EQ(batched.nice, before.nice);  // a batch thread keeps its share
    EXPECT_EQ(both.policy, SCHED_BATCH);
    EXPECT_EQ(both.nice, 19);

    const Scheduling after = ofThisThread();
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.nice, before.nice);
}

}  // namespace
}  // namespace orlen
