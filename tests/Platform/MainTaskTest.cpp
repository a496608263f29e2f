#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/MainTask.hpp"

using namespace orlen;

namespace {

// A wait that resumes only when the test opens it.
struct Gate {
    std::coroutine_handle<> waiting;
    struct Wait {
        Gate& gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { gate.waiting = h; }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{*this}; }
    void open() { std::exchange(waiting, {}).resume(); }
};

MainTask<int> inner(std::shared_ptr<int> held, Gate& gate) {
    co_await gate.wait();
    co_return *held;
}

MainTask<Unit> outer(std::shared_ptr<int> held, Gate& gate, std::vector<int>& got) {
    auto first = inner(held, gate);
    got.push_back(co_await first);
    co_await gate.wait();
    got.push_back(*held + 1);
    co_return Unit{};
}

}  // namespace

// A task its owner keeps ends with the owner wherever it stands: its frame and
// the frame of the task it awaits are freed (what they hold is let go) and
// nothing of it runs afterwards.
TEST(MainTask, AHeldTaskEndsWithItsOwnerWhereverItWaits) {
    enum class End { inInnerTask, inOwnWait, afterItsEnd, replaced };
    for (End end : {End::inInnerTask, End::inOwnWait, End::afterItsEnd, End::replaced}) {
        SCOPED_TRACE(static_cast<int>(end));
        Gate gate;
        std::vector<int> got;
        auto held = std::make_shared<int>(7);
        std::weak_ptr<int> watch = held;
        std::optional<MainTask<Unit>> task;
        task.emplace(outer(std::move(held), gate, got));
        task->startHeld();
        ASSERT_TRUE(gate.waiting);
        EXPECT_FALSE(task->finished());
        std::vector<int> expected;
        if (end != End::inInnerTask) {
            gate.open();
            expected = {7};
            EXPECT_EQ(got, expected);
        }
        if (end == End::afterItsEnd) {
            gate.open();
            expected = {7, 8};
            EXPECT_TRUE(task->finished());
        }
        EXPECT_FALSE(watch.expired());
        if (end == End::replaced) {
            Gate other;
            std::vector<int> elsewhere;
            *task = outer(std::make_shared<int>(1), other, elsewhere);
            EXPECT_TRUE(watch.expired());
        }
        task.reset();
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(got, expected);
    }
}
