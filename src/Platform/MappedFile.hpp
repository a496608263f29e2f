#pragma once
// A whole open file mapped read-only into memory, unmapped when its owner
// goes: for reading a large file as one block of bytes without copying it.
// Move-only.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace orlen {

class MappedFile {
public:
    // Maps the regular file open as `fd` (readable) from its start to its
    // size now; an empty file maps to an empty view. nullopt with the errno
    // in `error` when it cannot be mapped.
    static std::optional<MappedFile> of(int fd, int* error = nullptr);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace orlen
