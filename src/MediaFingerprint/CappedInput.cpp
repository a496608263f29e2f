/*
 * Reads a file by position until a total of `cap` bytes has been delivered. The budget belongs to
 * the CappedInput and is shared by the cursors on it, which keep only their own positions, so
 * reading a range again after a seek spends it again.
 */
#include "MediaFingerprint/CappedInput.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileStatus.hpp"

namespace orlen {

std::expected<std::unique_ptr<CappedInput>, int> CappedInput::open(const std::string& path) {
    int error = 0;
    FileDescriptor fd = FileDescriptor::openRead(path, &error);
    if (!fd) return std::unexpected(error ? error : EIO);
    auto status = FileStatus::ofDescriptor(fd.get(), &error);
    if (!status) return std::unexpected(error ? error : EIO);
    const auto size = static_cast<std::int64_t>(status->size);
    return std::unique_ptr<CappedInput>(new CappedInput(std::move(fd), size));
}

long CappedInput::readAt(std::int64_t offset, std::uint8_t* into, std::size_t size, int* error) {
    const std::int64_t room = cap - consumed_;
    // capped_ is set by the first read that finds the budget spent, not by the one that spends it.
    if (room <= 0) {
        capped_ = true;
        return 0;
    }
    // Shortens the last read: with 100 bytes left, a request for 65536 asks for 100.
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), room));
    int failure = 0;
    const long n = DescriptorCalls::readAt(fd_.get(), offset, reinterpret_cast<char*>(into), want, &failure);
    if (n < 0) {
        if (error) *error = failure ? failure : EIO;
        return -1;
    }
    consumed_ += n;
    return n;
}

long CappedInput::Cursor::read(std::uint8_t* into, std::size_t size, int* error) {
    const long n = input_->readAt(position_, into, size, error);
    if (n > 0) position_ += n;
    return n;
}

std::int64_t CappedInput::Cursor::seek(std::int64_t offset, int whence) {
    switch (whence) {
        case SEEK_SET: break;
        case SEEK_CUR: offset += position_; break;
        case SEEK_END: offset += input_->size_; break;
        default: return -1;
    }
    // A refused seek leaves the position as it was; an offset past the end is accepted.
    if (offset < 0) return -1;
    position_ = offset;
    return offset;
}

}  // namespace orlen
