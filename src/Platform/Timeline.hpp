#pragma once
// Time as a rule with deadlines sees it: what time it is, and work to run
// after a delay. The system's runs on the main loop's timers; a manual one
// moves only when told to, so a test drives deadlines without waiting and
// without depending on how busy the machine is.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

class Timeline : public Clock {
public:
    // Runs `fn` once after `seconds` (on the main loop for the system's).
    virtual MainQueue::Timer after(double seconds, std::function<void()> fn) = 0;
    // The same for periodic work whose moment may move by up to a second
    // (MainQueue::afterAbout on the system's, which groups such timers so a
    // program at rest wakes at most once a second for them); exactly `after`
    // on a time line of a test's.
    virtual MainQueue::Timer afterAbout(double seconds, std::function<void()> fn) {
        return after(seconds, std::move(fn));
    }

    // The system clock with the main loop's timers.
    static std::shared_ptr<Timeline> system();
};

// A time line that moves only by advance(): work falls due in the order of
// its moments (then of scheduling), and runs inside advance().
class ManualTimeline final : public Timeline {
public:
    explicit ManualTimeline(double wallStart = 1'700'000'000.0, double monoStart = 1000.0);
    ~ManualTimeline() override;

    double wall() const override { return wall_; }
    double monotonic() const override { return mono_; }
    MainQueue::Timer after(double seconds, std::function<void()> fn) override;

    // Moves time forward by `seconds`, running each piece of work whose moment
    // comes, at its moment (work scheduled meanwhile runs too when it is due).
    void advance(double seconds);
    // Seconds until the first work still waiting, if any.
    std::optional<double> nextDue() const;
    // How many pieces of work are waiting.
    std::size_t waiting() const;

private:
    struct Entry;
    double wall_;
    double mono_;
    unsigned long long sequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace orlen
