/*
 * Provides two time lines behind one interface: one forwards to the system clock and the main
 * queue, the other keeps its own clock and a list of entries. On the manual one, after() adds an
 * entry and advance() runs the due ones on the caller's stack, moving both clocks along. Cancelled
 * and finished entries are disarmed first and swept from the list by the next advance().
 */
#include "Platform/Timeline.hpp"

#include <algorithm>

namespace orlen {

namespace {

class SystemTimeline final : public Timeline {
public:
    double wall() const override { return clock_->wall(); }
    double monotonic() const override { return clock_->monotonic(); }
    MainQueue::Timer after(double seconds, std::function<void()> fn) override {
        return MainQueue::after(seconds, std::move(fn));
    }
    MainQueue::Timer afterAbout(double seconds, std::function<void()> fn) override {
        return MainQueue::afterAbout(seconds, std::move(fn));
    }

private:
    std::shared_ptr<Clock> clock_ = Clock::system();
};

}  // namespace

std::shared_ptr<Timeline> Timeline::system() {
    static const std::shared_ptr<Timeline> shared = std::make_shared<SystemTimeline>();
    return shared;
}

struct ManualTimeline::Entry final : MainQueue::Timer::Source {
    double at = 0;
    unsigned long long order = 0;
    std::function<void()> fn;
    bool armed = true;
    void cancel() override {
        // Dropping the function also releases what it captured, even if a timer handle keeps the
        // entry.
        armed = false;
        fn = nullptr;
    }
    bool active() const override { return armed; }
};

ManualTimeline::ManualTimeline(double wallStart, double monoStart) : wall_(wallStart), mono_(monoStart) {}

ManualTimeline::~ManualTimeline() {
    for (auto& e : entries_) e->cancel();
}

MainQueue::Timer ManualTimeline::after(double seconds, std::function<void()> fn) {
    auto entry = std::make_shared<Entry>();
    entry->at = mono_ + std::max(seconds, 0.0);
    entry->order = sequence_++;
    entry->fn = std::move(fn);
    entries_.push_back(entry);
    return MainQueue::Timer(entry);
}

void ManualTimeline::advance(double seconds) {
    const double end = mono_ + std::max(seconds, 0.0);
    for (;;) {
        // The list is swept and searched anew each round, since the work just run may have added
        // or cancelled entries.
        std::erase_if(entries_, [](const auto& e) { return !e->armed; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->at < b->at || (a->at == b->at && a->order < b->order);
        });
        // The small margin lets work due exactly at the end run despite floating-point rounding.
        if (next == entries_.end() || (*next)->at > end + 1e-9) break;
        auto entry = *next;
        // The clocks move before the work runs, so it reads its own moment. From 1000, advance(5)
        // runs an entry at 1002 with the clock at 1002; if that calls after(1), the new entry runs
        // at 1003 in the same advance.
        wall_ += entry->at - mono_ > 0 ? entry->at - mono_ : 0;
        mono_ = std::max(mono_, entry->at);
        auto fn = std::move(entry->fn);
        entry->armed = false;
        if (fn) fn();
    }
    wall_ += end - mono_;
    mono_ = end;
}

std::optional<double> ManualTimeline::nextDue() const {
    std::optional<double> first;
    for (auto& e : entries_)
        if (e->armed && (!first || e->at - mono_ < *first)) first = e->at - mono_;
    return first;
}

std::size_t ManualTimeline::waiting() const {
    // Disarmed entries can stay in the list until the next advance(), so its size would count too
    // many.
    return std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->armed; });
}

}  // namespace orlen
