/*
 * Indexes each device's nonces twice, by time for expiry and by text for replay lookup, and both
 * indexes must change together. Admission first expires old entries, then looks for a replay, then
 * trims a full record, and only then inserts.
 */
#include "MediaControl/NonceCache.hpp"

namespace orlen {

// Integer division comes first, so a cap of 10 trims down to 6.
NonceCache::NonceCache(double window, std::size_t cap, double protectedAge)
    : window_(window), cap_(cap), keepAfterTrim_(cap / 4 * 3), protectedAge_(protectedAge) {}

void NonceCache::Record::dropOldest() {
    auto oldest = byTime.begin();
    // This erase must come first, because its key lives in the entry that the next line destroys.
    byNonce.erase(oldest->second);
    byTime.erase(oldest);
}

bool NonceCache::admit(const std::string& device, const std::string& nonce, double at) {
    std::lock_guard guard(lock_);
    Record& record = seen_[device];
    double cutoff = at - window_;
    while (!record.byTime.empty() && record.byTime.begin()->first <= cutoff) record.dropOldest();

    bool admitted = false;
    if (!record.byNonce.contains(nonce)) {
        if (record.byTime.size() >= cap_) {
            while (record.byTime.size() > keepAfterTrim_ && at - record.byTime.begin()->first > protectedAge_)
                record.dropOldest();
        }
        if (record.byTime.size() < cap_) {
            auto it = record.byTime.emplace(at, nonce);
            record.byNonce.emplace(nonce, it);
            admitted = true;
        }
    }
    if (record.byTime.empty()) seen_.erase(device);
    return admitted;
}

std::size_t NonceCache::count(const std::string& device) const {
    std::lock_guard guard(lock_);
    auto it = seen_.find(device);
    return it == seen_.end() ? 0 : it->second.byTime.size();
}

}  // namespace orlen
