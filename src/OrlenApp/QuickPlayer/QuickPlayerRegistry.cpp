/*
 * Work held by afterFirstPixels leaves through runAfterFirstPixels, reached from firstPixels or
 * from a timer. A timer empties the whole queue but leaves firstPixelsSeen_ false, so work that
 * comes later is held again. Waiting on teardowns does not unlist them; engineGone does that.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerRegistry.hpp"

#include <algorithm>
#include <chrono>

namespace orlen {

QuickPlayerRegistry::QuickPlayerRegistry(std::shared_ptr<Timeline> timeline, std::shared_ptr<QuickTiming> timing)
    : timeline_(std::move(timeline)), timing_(std::move(timing)) {}

// Timer callbacks hold their own copy of alive_, so one that still ran after this would read false
// and not touch the destroyed registry.
QuickPlayerRegistry::~QuickPlayerRegistry() {
    *alive_ = false;
    for (auto& timer : timers_) timer.cancel();
}

void QuickPlayerRegistry::opened(std::shared_ptr<QuickPlayerEntry> controller) {
    if (controller) controllers_.push_back(std::move(controller));
}

void QuickPlayerRegistry::closed(const QuickPlayerEntry* controller) {
    std::erase_if(controllers_, [&](const auto& c) { return c.get() == controller; });
}

std::vector<bool> QuickPlayerRegistry::controllersShown() const {
    std::vector<bool> shown;
    for (auto& c : controllers_) shown.push_back(c->shown());
    return shown;
}

void QuickPlayerRegistry::tearingDown(QuickTeardown teardown) {
    if (teardown) teardowns_.push_back(std::move(teardown));
}

void QuickPlayerRegistry::engineGone(const QuickTeardown& teardown) {
    std::erase_if(teardowns_, [&](const auto& t) { return t == teardown; });
}

double QuickPlayerRegistry::quitDeadline() {
    if (!quitDeadline_) quitDeadline_ = timeline_->monotonic() + quitAllowance;
    return *quitDeadline_;
}

int QuickPlayerRegistry::waitForTeardowns(double deadline) {
    int late = 0;
    for (const auto& teardown : std::vector<QuickTeardown>(teardowns_)) {
        // The waits share one deadline: with 1 s left and a first wait of 0.7 s, the second gets
        // 0.3 s. Past the deadline the wait is zero, which still finds a teardown that has already
        // finished.
        double left = std::max(0.0, deadline - timeline_->monotonic());
        if (!teardown->try_acquire_for(std::chrono::duration<double>(left))) ++late;
    }
    return late;
}

void QuickPlayerRegistry::firstPixels() {
    firstPixelsSeen_ = true;
    runAfterFirstPixels();
}

void QuickPlayerRegistry::afterFirstPixels(std::function<void()> work) {
    if (!work) return;
    if (firstPixelsSeen_) {
        work();
        return;
    }
    held_.push_back(std::move(work));
    std::erase_if(timers_, [](const MainQueue::Timer& t) { return !t.active(); });
    timers_.push_back(timeline_->after(heldWorkDelay, [this, alive = alive_] {
        if (*alive) runAfterFirstPixels();
    }));
}

void QuickPlayerRegistry::runAfterFirstPixels() {
    // Taken out before the calls, so work that holds more work appends to held_ and not to the
    // list being walked.
    auto work = std::move(held_);
    held_.clear();
    for (auto& w : work) w();
    if (!work.empty() && timing_)
        timing_->mark("launch work held for the first frame: done (" + std::to_string(work.size()) + ")");
}

}  // namespace orlen
