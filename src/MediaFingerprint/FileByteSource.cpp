/*
 * Opens a local file once, accepts it only when it is a regular file, and then serves positioned
 * reads clipped to the size seen at opening.
 */
#include "MediaFingerprint/FileByteSource.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileStatus.hpp"

namespace orlen {

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path) {
    FileDescriptor fd = FileDescriptor::openRead(path);
    if (!fd) return nullptr;
    auto status = FileStatus::ofDescriptor(fd.get());
    if (!status || !status->isRegular()) return nullptr;
    const auto size = static_cast<std::int64_t>(status->size);
    return std::unique_ptr<FileByteSource>(new FileByteSource(std::move(fd), size));
}

Bytes FileByteSource::read(std::int64_t offset, std::int64_t length) {
    if (offset < 0 || offset >= size_ || length < 1) return {};
    // The range check above keeps this subtraction positive: in a 100-byte file, 50 bytes asked at
    // offset 90 become 10.
    Bytes out(static_cast<std::size_t>(std::min(length, size_ - offset)));
    std::size_t got = 0;
    while (got < out.size()) {
        int error = 0;
        long n = DescriptorCalls::readAt(fd_.get(), offset + static_cast<std::int64_t>(got),
                                         reinterpret_cast<char*>(out.data() + got), out.size() - got, &error);
        if (n < 0) throw std::system_error(error ? error : EIO, std::generic_category(), "reading the file");
        // Nothing more to read before the buffer is full, as when the file shrank after opening;
        // the resize below drops the unfilled tail.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

}  // namespace orlen
