#pragma once
// What every Quick Player window and the launch path share: the open players
// in opening order, the teardowns of engines still closing, the one quit
// deadline, and the launch work held back until the first film frame is on
// screen (or 2 s have passed, whichever comes first). The composition root
// makes one and gives it to the players and the launch path. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "OrlenApp/QuickPlayer/QuickEngineLane.hpp"
#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

// An open player as the registry sees it (the window's controller).
class QuickPlayerEntry {
public:
    virtual ~QuickPlayerEntry() = default;
    // Whether its window has been shown.
    virtual bool shown() const = 0;
};

class QuickPlayerRegistry {
public:
    static constexpr double heldWorkDelay = 2.0;
    static constexpr double quitAllowance = 1.0;

    QuickPlayerRegistry(std::shared_ptr<Timeline> timeline, std::shared_ptr<QuickTiming> timing);
    ~QuickPlayerRegistry();
    QuickPlayerRegistry(const QuickPlayerRegistry&) = delete;
    QuickPlayerRegistry& operator=(const QuickPlayerRegistry&) = delete;

    // The open players, oldest first; the registry owns them.
    const std::vector<std::shared_ptr<QuickPlayerEntry>>& controllers() const { return controllers_; }
    void opened(std::shared_ptr<QuickPlayerEntry> controller);
    // Removes it; one that is not listed changes nothing.
    void closed(const QuickPlayerEntry* controller);
    // The `shown` reading of every player.
    std::vector<bool> controllersShown() const;

    const std::vector<QuickTeardown>& teardowns() const { return teardowns_; }
    void tearingDown(QuickTeardown teardown);
    void engineGone(const QuickTeardown& teardown);

    // Monotonic seconds: fixed at the first read, one second ahead.
    double quitDeadline();
    // The registry's clock (monotonic seconds).
    double monotonic() const { return timeline_->monotonic(); }
    // Waits for each teardown in turn, none past `deadline` (monotonic
    // seconds); answers how many were still closing at the deadline.
    int waitForTeardowns(double deadline);

    // The key self-check runs once: true for the first caller only.
    bool claimKeyCheck() { return !std::exchange(keyCheckClaimed_, true); }

    bool firstPixelsSeen() const { return firstPixelsSeen_; }
    // A window drew its first frame: held work runs now, later work at once.
    void firstPixels();
    // Runs `work` at once after the first frame, else holds it until the
    // first frame or 2 s from now.
    void afterFirstPixels(std::function<void()> work);
    // Runs and empties the held work; marks how much ran, when any did.
    void runAfterFirstPixels();

private:
    std::shared_ptr<Timeline> timeline_;
    std::shared_ptr<QuickTiming> timing_;
    std::vector<std::shared_ptr<QuickPlayerEntry>> controllers_;
    std::vector<QuickTeardown> teardowns_;
    std::optional<double> quitDeadline_;
    bool firstPixelsSeen_ = false;
    bool keyCheckClaimed_ = false;
    std::vector<std::function<void()>> held_;
    std::vector<MainQueue::Timer> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
