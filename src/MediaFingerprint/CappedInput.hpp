#pragma once
// A local audio file as the decoders read it: positioned reads (pread) on a
// descriptor held open until the input goes, the bytes every reader takes
// counted against one cap, so that no file can keep a decoder reading without
// end. Each reader keeps its own position in a `Cursor`.
#include <cstdint>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

class CappedInput {
public:
    static constexpr std::int64_t cap = std::int64_t(64) << 20;

    // The file opened for reading with its size; the errno when it cannot be.
    static std::expected<std::unique_ptr<CappedInput>, int> open(const std::string& path);

    std::int64_t size() const { return size_; }
    // Some reader stopped at the cap.
    bool capped() const { return capped_; }

    // Up to `size` bytes at `offset`: the count, 0 at the end of the file or
    // once `cap` bytes were read in all; -1 with the errno in `error`.
    long readAt(std::int64_t offset, std::uint8_t* into, std::size_t size, int* error);

    // One reader's position, moved as lseek(2) moves a descriptor's.
    class Cursor {
    public:
        explicit Cursor(CappedInput& input) : input_(&input) {}
        // As readAt from the position, which moves past what was read.
        long read(std::uint8_t* into, std::size_t size, int* error);
        // The new position for SEEK_SET, SEEK_CUR or SEEK_END; -1 for another
        // origin or a position before the start.
        std::int64_t seek(std::int64_t offset, int whence);
        std::int64_t position() const { return position_; }
        CappedInput& input() const { return *input_; }

    private:
        CappedInput* input_;
        std::int64_t position_ = 0;
    };

private:
    CappedInput(FileDescriptor fd, std::int64_t size) : fd_(std::move(fd)), size_(size) {}
    FileDescriptor fd_;
    std::int64_t size_;
    std::int64_t consumed_ = 0;
    bool capped_ = false;
};

}  // namespace orlen
