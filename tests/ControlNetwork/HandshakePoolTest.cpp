// The handshake pool's threads are made as steps wait for one, up to its size.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

#include "ControlNetwork/HandshakePool.hpp"

using namespace orlen;

TEST(HandshakePool, ThreadsAreMadeAsStepsWaitUpToItsSize) {
    std::mutex m;
    std::condition_variable changed;
    bool open = false;
    int running = 0, finished = 0;
    {
        HandshakePool pool(3);
        EXPECT_EQ(pool.threads(), 0u) << "a pool no connection uses holds no thread";
        for (int i = 0; i < 5; ++i)
            pool.run(i % 2 ? HandshakePool::Lane::rest : HandshakePool::Lane::signedFirst, [&] {
                std::unique_lock l(m);
                ++running;
                changed.notify_all();
                changed.wait(l, [&] { return open; });
                ++finished;
                changed.notify_all();
            });
        std::unique_lock l(m);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(30), [&] { return running == 3; }));
        EXPECT_EQ(pool.threads(), 3u) << "three held steps, three threads, the other two wait";
        open = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(30), [&] { return finished == 5; }));
        EXPECT_EQ(pool.threads(), 3u);
    }
    EXPECT_EQ(running, 5);
}

// One thread per core the process may run on, up to 4, and none on a single
// core, where the server thread takes the steps itself. Read on a thread of
// its own whose cores are narrowed, so the process keeps its own.
TEST(HandshakePool, SizedToTheCoresAndNoneOnOne) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 6; ++c)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    auto sizeOn = [&](std::size_t count) {
        std::size_t size = 99;
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < count; ++i) CPU_SET(cores[i], &some);
            if (sched_setaffinity(0, sizeof some, &some) == 0) size = HandshakePool::defaultThreads();
        }).join();
        return size;
    };
    EXPECT_EQ(sizeOn(1), 0u);
    if (cores.size() >= 2) {
        EXPECT_EQ(sizeOn(2), 2u);
    }
    if (cores.size() >= 6) {
        EXPECT_EQ(sizeOn(6), 4u);
    }
}
