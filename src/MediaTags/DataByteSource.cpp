/*
 * Serves clamped copies of bytes held in memory and tallies calls and bytes served.
 */
#include "MediaTags/DataByteSource.hpp"

#include <algorithm>

namespace orlen {

Bytes DataByteSource::read(std::int64_t offset, std::int64_t length) {
    ++requests_;
    const std::int64_t start = std::max<std::int64_t>(offset, 0);
    const auto total = static_cast<std::int64_t>(data_.size());
    if (start >= total || length < 1) return {};
    // Comparing with what remains keeps start + length from overflowing for huge lengths.
    const std::int64_t end = length > total - start ? total : start + length;
    bytesServed_ += end - start;
    return Bytes(data_.begin() + start, data_.begin() + end);
}

}  // namespace orlen
