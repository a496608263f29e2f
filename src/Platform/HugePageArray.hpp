#pragma once
// A fixed-size array of trivially copyable values that, from 2 MiB on, lives
// in a mapping of its own that the kernel is asked to back with huge pages. A hash table searched at random across tens of
// megabytes waits on a page-table walk for nearly every probe on 4 KiB pages,
// and a software prefetch that misses the TLB may be dropped; whether malloc
// hands out such a block from a huge-page mapping depends on its thresholds
// and its history. Smaller arrays use the ordinary heap.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace orlen {

template <typename T>
class HugePageArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    HugePageArray() = default;
    HugePageArray(std::size_t count, const T& value) : HugePageArray(count) {
        for (std::size_t i = 0; i < count_; ++i) data_[i] = value;
    }
    HugePageArray(const HugePageArray& other) : HugePageArray(other.count_) {
        if (count_ > 0) std::memcpy(static_cast<void*>(data_), other.data_, count_ * sizeof(T));
    }
    HugePageArray(HugePageArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)),
          mapped_(std::exchange(other.mapped_, 0)) {}
    HugePageArray& operator=(const HugePageArray& other) {
        if (this != &other) *this = HugePageArray(other);
        return *this;
    }
    HugePageArray& operator=(HugePageArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            count_ = std::exchange(other.count_, 0);
            mapped_ = std::exchange(other.mapped_, 0);
        }
        return *this;
    }
    ~HugePageArray() { release(); }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

private:
    explicit HugePageArray(std::size_t count) : count_(count) {
        if (count == 0) return;
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePage) {
            data_ = static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
            return;
        }
        // Whole huge pages, at a huge-page boundary: map one page more than
        // needed and give back the ends that fall outside the aligned run.
        const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        auto* start = static_cast<char*>(raw);
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        char* aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
        if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
        char* tail = aligned + length;
        if (tail < start + length + kHugePage) ::munmap(tail, static_cast<std::size_t>(start + length + kHugePage - tail));
        // Only advice: where the kernel has no huge page to give, 4 KiB pages
        // serve as before.
        ::madvise(aligned, length, MADV_HUGEPAGE);
        data_ = reinterpret_cast<T*>(aligned);
        mapped_ = length;
    }
    void release() {
        if (data_ == nullptr) return;
        if (mapped_ > 0) ::munmap(data_, mapped_);
        else ::operator delete(data_, std::align_val_t{alignof(T)});
        data_ = nullptr;
        count_ = 0;
        mapped_ = 0;
    }

    T* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t mapped_ = 0;  // bytes mapped, or 0 when on the heap
};

}  // namespace orlen
