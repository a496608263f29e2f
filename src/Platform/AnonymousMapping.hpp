#pragma once
// Zeroed memory in an anonymous mapping of its own, apart from the heap, given
// back to the kernel when the mapping is destroyed. For long-lived blocks
// that must not settle in the heap: the allocator serves later requests from
// the heap's free room, and a block kept there for good takes room that
// short-lived ones (a frame's image) would otherwise find already touched.
#include <cstddef>
#include <utility>

namespace orlen {

class AnonymousMapping {
public:
    AnonymousMapping() = default;
    // At least `bytes` (a whole number of pages); throws std::bad_alloc when the
    // kernel refuses.
    explicit AnonymousMapping(std::size_t bytes);
    ~AnonymousMapping();
    AnonymousMapping(AnonymousMapping&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    AnonymousMapping& operator=(AnonymousMapping&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    AnonymousMapping(const AnonymousMapping&) = delete;
    AnonymousMapping& operator=(const AnonymousMapping&) = delete;

    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace orlen
