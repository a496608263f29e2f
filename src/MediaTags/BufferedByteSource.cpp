#include "MediaTags/BufferedByteSource.hpp"

#include <algorithm>

#include "MediaTags/TagError.hpp"

namespace orlen {

Bytes BufferedByteSource::read(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length < 0) return {};
    const std::int64_t size = inner_.size();
    // A size of 0 may be a source that does not know its size: ask it anyway.
    if (offset >= size && size != 0) return {};
    std::int64_t end = 0;
    const bool overflows = __builtin_add_overflow(offset, length, &end);
    if (!overflows && end <= window_) {
        if (!head_) {
            charge(window_, size);
            ++requests_;
            // A failed fetch leaves the head absent (a later read fetches and
            // is charged again); its charge and request stay.
            head_ = inner_.read(0, window_);
        }
        const auto held = static_cast<std::int64_t>(head_->size());
        if (offset >= held) return {};
        return Bytes(head_->begin() + offset, head_->begin() + std::min(end, held));
    }
    if (head_ && offset < static_cast<std::int64_t>(head_->size())) {
        // Starting within the head: that part from it, the rest fetched.
        const auto held = static_cast<std::int64_t>(head_->size());
        Bytes out(head_->begin() + offset, head_->end());
        if (held < window_) return out;  // the head is the whole file
        const std::int64_t rest = overflows ? length - (held - offset) : end - held;
        charge(rest, size - held);
        ++requests_;
        const Bytes more = inner_.read(held, rest);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }
    charge(length, size);
    ++requests_;
    return inner_.read(offset, length);
}

void BufferedByteSource::charge(std::int64_t length, std::int64_t size) {
    const std::int64_t amount = std::min(length, std::max<std::int64_t>(0, size));
    std::int64_t total = 0;
    if (__builtin_add_overflow(fetched_, amount, &total) || total > budget_)
        throw TagError::tooLarge("this file's tags in total", total);
    fetched_ = total;
}

}  // namespace orlen
