#pragma once
// A byte source over bytes held in memory, counting how it is read: tags of
// bytes already at hand, and a reader's fetches observed.
#include <cstdint>
#include <utility>

#include "MediaTags/ByteSource.hpp"

namespace orlen {

class DataByteSource final : public ByteSource {
public:
    explicit DataByteSource(Bytes data) : data_(std::move(data)) {}

    std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }
    // A negative offset reads from the start.
    Bytes read(std::int64_t offset, std::int64_t length) override;

    const Bytes& data() const { return data_; }
    // Calls of read, those that returned nothing included.
    std::int64_t requests() const { return requests_; }
    // Bytes returned by read in all.
    std::int64_t bytesServed() const { return bytesServed_; }

private:
    const Bytes data_;
    std::int64_t requests_ = 0;
    std::int64_t bytesServed_ = 0;
};

}  // namespace orlen
