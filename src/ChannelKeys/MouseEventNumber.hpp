#pragma once
// The numbers that pair a synthetic mouse-down with its mouse-up. Linux input
// events carry no such number and the system keeps no click counters, so the
// pointer control holds this value disabled; the rule is kept whole for the
// day a back end can use it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct MouseEventNumber {
    std::int64_t current = 0;  // the latest synthetic mouse-down's number; 0 before the first
    bool enabled = false;

    explicit MouseEventNumber(bool enabled) : enabled(enabled) {}

    // The number of a new mouse-down: one after the last, or after `seed()`
    // (the system's own count of mouse-downs) for the first.
    std::optional<std::int64_t> press(const std::function<std::int64_t()>& seed);
    // The number for the mouse-up of the latest mouse-down.
    std::optional<std::int64_t> held() const;

    bool operator==(const MouseEventNumber&) const = default;
};

}  // namespace orlen
