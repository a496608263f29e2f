#pragma once
// What tag reading fetches bytes through: a file known by its size and read by
// offset and length (a local file, bytes in memory, or a remote file where each
// read is one range request).
#include <cstdint>

#include "Core/Bytes.hpp"

namespace orlen {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The file's length in bytes.
    virtual std::int64_t size() = 0;
    // The bytes from `offset` on, at most `length` of them: fewer at the end of
    // the file, none when the offset lies at or beyond the end or the length is
    // below 1. A failure is thrown as the source's own error (a std::exception)
    // and passes through the tag readers unchanged.
    virtual Bytes read(std::int64_t offset, std::int64_t length) = 0;
    // Whether a read is answered without a round trip (a file on this
    // computer): tag reading then fetches a head of 1 KiB, where a remote
    // file's head is the 64 KiB that holds most tags in one request.
    virtual bool local() const { return false; }
};

}  // namespace orlen
