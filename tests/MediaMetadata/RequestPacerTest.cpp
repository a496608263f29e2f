#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "MediaMetadata/RequestPacer.hpp"

namespace orlen {
namespace {

// A clock that stands still: every wait below is the reservation alone.
TEST(RequestPacing, StartsAreReservedInTurnAndWaitedForOutsideTheLock) {
    RequestPacer pacer{0.5};
    const std::function<double()> now = [] { return 100.0; };
    bool slept = false;
    pacer.pass(now, [&](double) { slept = true; });
    EXPECT_FALSE(slept);  // the first request goes at once

    // The first caller is still waiting for its start when the second one
    // reserves the start after it.
    std::promise<void> waiting, secondReserved;
    double firstWait = 0, secondWait = 0;
    std::thread first([&] {
        pacer.pass(now, [&](double s) {
            firstWait = s;
            waiting.set_value();
            EXPECT_EQ(secondReserved.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        });
    });
    waiting.get_future().wait();
    pacer.pass(now, [&](double s) {
        secondWait = s;
        secondReserved.set_value();
    });
    first.join();
    EXPECT_EQ(firstWait, 0.5);
    EXPECT_EQ(secondWait, 1.0);

    // Once the clock has moved past the floor, no wait.
    slept = false;
    pacer.pass([] { return 102.0; }, [&](double) { slept = true; });
    EXPECT_FALSE(slept);
}

}  // namespace
}  // namespace orlen
