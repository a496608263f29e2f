#pragma once
// Wall and monotonic time, injectable so rules with deadlines can be tested
// without waiting.
#include <atomic>
#include <cstdint>
#include <memory>

namespace orlen {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 UTC.
    virtual double wall() const = 0;
    // Seconds on a clock that never goes back (CLOCK_MONOTONIC).
    virtual double monotonic() const = 0;

    static std::shared_ptr<Clock> system();

    // Nanoseconds on the raw monotonic clock (CLOCK_MONOTONIC_RAW: never
    // slewed, and like the uptime clock it does not count suspend).
    static std::uint64_t rawMonotonicNanoseconds();
    // The wall time (seconds since 1970) the machine booted at: the wall clock
    // less the boot clock (CLOCK_BOOTTIME), which counts suspend like the
    // kernel's process start times do.
    static double bootWall();
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double wallStart = 1'700'000'000.0, double monoStart = 1000.0)
        : wall_(wallStart), mono_(monoStart) {}
    double wall() const override { return wall_.load(); }
    double monotonic() const override { return mono_.load(); }
    void advance(double seconds) {
        wall_ = wall_.load() + seconds;
        mono_ = mono_.load() + seconds;
    }
    void setWall(double w) { wall_ = w; }

private:
    std::atomic<double> wall_;
    std::atomic<double> mono_;
};

}  // namespace orlen
