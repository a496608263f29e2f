/*
 * Numbers mouse-downs from a stored counter, which held() reads back unchanged.
 */
#include "ChannelKeys/MouseEventNumber.hpp"

namespace orlen {

std::optional<std::int64_t> MouseEventNumber::press(const std::function<std::int64_t()>& seed) {
    if (!enabled) return std::nullopt;
    // seed() is called only while current is 0: a seed of 41 gives 42, and the next press 43.
    current = (current != 0 ? current : seed()) + 1;
    return current;
}

std::optional<std::int64_t> MouseEventNumber::held() const {
    if (enabled && current > 0) return current;
    return std::nullopt;
}

}  // namespace orlen
