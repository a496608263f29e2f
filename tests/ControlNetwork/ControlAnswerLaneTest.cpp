// The lane that carries the main loop's answers to a connection thread: an
// answer goes ahead of the handshake step queued before it, is written once
// whoever writes first, at once on its own thread, and reaches the thread
// when no step comes; answers handed from many threads at once all arrive.
#include <utility>  // before Boost.Asio (Boost 1.74 with g++ 12 in C++23)

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "ControlNetwork/ControlAnswerLane.hpp"

namespace orlen {
namespace {

namespace asio = boost::asio;

// What ran on the lane's thread, in order (read once the thread is done).
struct Trace {
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    void operator()(std::string event) {
        events.push_back(std::move(event));
        threads.push_back(std::this_thread::get_id());
    }
};

TEST(ControlAnswerLane, AnAnswerGoesAheadOfTheStepQueuedBeforeIt) {
    asio::io_context io{1};
    ControlAnswerLane lane(io);
    Trace trace;
    // A handshake step, queued before the answer arrives: it writes the
    // answers that wait first, as the server's steps do.
    asio::post(io, [&] {
        lane.write();
        trace("step");
    });
    lane.hand([&] { trace("answer"); });
    asio::post(io, [&] { trace("later work"); });
    io.run();
    EXPECT_EQ(trace.events, (std::vector<std::string>{"answer", "step", "later work"}))
        << "the answer waits for no handshake step, and is written once though the lane's own job also came";
}

TEST(ControlAnswerLane, WrittenOnItsThreadWhetherOrNotAStepComes) {
    struct Case {
        const char* what;
        bool stepFirst;
    };
    for (const Case& c : {Case{"no step: the lane's own job writes it", false},
                          Case{"a step writes it before the lane's job", true}}) {
        asio::io_context io{1};
        ControlAnswerLane lane(io);
        Trace trace;
        if (c.stepFirst)
            asio::post(io, [&] {
                lane.write();
                trace("step");
            });
        lane.hand([&] { trace("answer"); });
        lane.hand([&] { trace("second answer"); });
        std::thread thread([&] { io.run(); });
        const std::thread::id lanes = thread.get_id();
        thread.join();
        std::vector<std::string> expected{"answer", "second answer"};
        if (c.stepFirst) expected.push_back("step");
        EXPECT_EQ(trace.events, expected) << c.what;
        for (std::thread::id id : trace.threads) EXPECT_EQ(id, lanes) << c.what << ": written on another thread";
    }
}

TEST(ControlAnswerLane, OnItsOwnThreadAnAnswerIsWrittenAtOnce) {
    asio::io_context io{1};
    ControlAnswerLane lane(io);
    Trace trace;
    asio::post(io, [&] {
        lane.hand([&] { trace("answer"); });
        trace("after hand");
    });
    io.run();
    EXPECT_EQ(trace.events, (std::vector<std::string>{"answer", "after hand"}));
}

TEST(ControlAnswerLane, AnswersFromManyThreadsAllArriveOnce) {
    asio::io_context io{1};
    ControlAnswerLane lane(io);
    constexpr int threads = 4, each = 2000;
    std::vector<int> written(threads * each, 0);
    int steps = 0;
    // Keeps the lane's thread taking steps (each writing what waits) while
    // the answers come.
    auto work = asio::make_work_guard(io);
    std::thread laneThread([&] { io.run(); });
    std::function<void()> step = [&] {
        lane.write();
        if (++steps < 50000) asio::post(io, step);
    };
    asio::post(io, step);
    std::vector<std::thread> handing;
    for (int t = 0; t < threads; ++t)
        handing.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) lane.hand([&written, n = t * each + i] { ++written[n]; });
        });
    for (auto& h : handing) h.join();
    work.reset();
    laneThread.join();
    int missing = 0, twice = 0;
    for (int n : written) {
        missing += n == 0;
        twice += n > 1;
    }
    EXPECT_EQ(missing, 0) << "answers never written";
    EXPECT_EQ(twice, 0) << "answers written more than once";
}

}  // namespace
}  // namespace orlen
