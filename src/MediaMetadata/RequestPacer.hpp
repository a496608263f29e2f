#pragma once
// The least spacing of requests shared by several clients of one service: a
// program makes one per service and hands it to every client it makes.
//
// A request reserves its start under the lock, at least `floor` seconds after
// the start reserved before it, and waits for it outside the lock; callers
// that ask together therefore go in the order they reserved.
#include <functional>
#include <limits>
#include <mutex>

namespace orlen {

class RequestPacer {
public:
    explicit RequestPacer(double floor) : floor_(floor) {}
    RequestPacer(const RequestPacer&) = delete;
    RequestPacer& operator=(const RequestPacer&) = delete;
    // The floor the MusicBrainz service asks of a whole program.
    static constexpr double musicBrainzFloor = 1.0;

    double floor() const { return floor_; }
    // Reserves the next start by `now` and waits (through `sleep`) until it.
    // The first request of a pacer goes at once.
    void pass(const std::function<double()>& now, const std::function<void(double)>& sleep);

private:
    std::mutex lock_;
    const double floor_;
    double last_ = -std::numeric_limits<double>::infinity();
};

}  // namespace orlen
