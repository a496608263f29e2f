#include "Platform/Clock.hpp"

#include <time.h>

namespace orlen {
namespace {
class SystemClock final : public Clock {
public:
    double wall() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    }
    double monotonic() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    }
};
}  // namespace

std::uint64_t Clock::rawMonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

double Clock::bootWall() {
    // Read the two clocks close together; the pair with the shortest gap wins.
    double best = 0, bestGap = 1e9;
    for (int i = 0; i < 3; ++i) {
        timespec a{}, boot{}, b{};
        clock_gettime(CLOCK_REALTIME, &a);
        clock_gettime(CLOCK_BOOTTIME, &boot);
        clock_gettime(CLOCK_REALTIME, &b);
        double wa = static_cast<double>(a.tv_sec) + static_cast<double>(a.tv_nsec) / 1e9;
        double wb = static_cast<double>(b.tv_sec) + static_cast<double>(b.tv_nsec) / 1e9;
        double up = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9;
        if (wb - wa < bestGap) {
            bestGap = wb - wa;
            best = (wa + wb) / 2 - up;
        }
    }
    return best;
}

std::shared_ptr<Clock> Clock::system() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace orlen
