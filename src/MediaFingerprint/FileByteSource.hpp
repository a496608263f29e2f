#pragma once
// The byte source over a local file that its own tags are read through:
// positioned reads on a descriptor held open from creation until the source
// goes, the size read once at creation.
#include <cstdint>
#include <memory>
#include <string>

#include "MediaTags/ByteSource.hpp"
#include "Platform/FileDescriptor.hpp"

namespace orlen {

class FileByteSource final : public ByteSource {
public:
    // None when the file cannot be opened for reading or its size not read.
    static std::unique_ptr<FileByteSource> open(const std::string& path);

    std::int64_t size() override { return size_; }
    // Empty, without touching the file, for an offset outside [0, size) or a
    // length below 1; fewer bytes at the end. A failed read throws
    // std::system_error with the errno.
    Bytes read(std::int64_t offset, std::int64_t length) override;
    bool local() const override { return true; }

private:
    FileByteSource(FileDescriptor fd, std::int64_t size) : fd_(std::move(fd)), size_(size) {}
    FileDescriptor fd_;
    std::int64_t size_;
};

}  // namespace orlen
