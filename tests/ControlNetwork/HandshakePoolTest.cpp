// The handshake pool's threads are made as steps wait for one, up to its size.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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
