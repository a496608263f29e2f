/*
 * Grants are counted per address inside a window that opens with the first call after the previous
 * one ran out, and every limit is worked out from those counts at the moment of asking.
 */
#include "ControlNetwork/HandshakeBudget.hpp"

#include <algorithm>

namespace orlen {

bool HandshakeBudget::take(const std::string& address, Time now) {
    if (!started_ || now - since_ >= window) {
        // A quiet second in between forgets the one before.
        addressesBefore_ = started_ && now - since_ < 2 * window ? counts_.size() : 0;
        counts_.clear();
        taken_ = 0;
        since_ = now;
        started_ = true;
    }
    auto it = counts_.find(address);
    const std::size_t count = it == counts_.end() ? 0 : it->second;
    const std::size_t addresses = std::max(counts_.size() + (it == counts_.end() ? 1 : 0), addressesBefore_);
    // With a total of 256, 50 addresses get 5 each; beyond 256 addresses the division gives 0, so
    // one is the floor.
    const std::size_t share = std::max<std::size_t>(1, bounds_.total / std::max<std::size_t>(addresses, 1));
    if (count >= std::min(bounds_.perAddress, share) || taken_ >= 2 * bounds_.total) return false;
    if (it == counts_.end()) {
        if (counts_.size() >= distinctAddresses) return false;
        it = counts_.emplace(address, 0).first;
    }
    ++it->second;
    ++taken_;
    return true;
}

}  // namespace orlen
