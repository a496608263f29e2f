#pragma once
// A growable array stored in fixed-size blocks (internal to the ledger).
// Growing it never moves what it holds: a merge that adds half a million ops
// to a ledger of a million writes only the new blocks, where a std::vector
// would move every held op into a fresh allocation of the whole size (whose
// first touches, page faults, cost more than the merge). Elements keep their
// index for life; only the tail can be removed.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace orlen {

template <typename T, std::size_t BlockShift = 8>
class SegmentedVector {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << BlockShift;

    SegmentedVector() = default;
    SegmentedVector(const SegmentedVector& other) { *this = other; }
    SegmentedVector(SegmentedVector&& other) noexcept
        : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}
    SegmentedVector& operator=(const SegmentedVector& other) {
        if (this == &other) return *this;
        clear();
        reserve(other.size_);
        for (std::size_t i = 0; i < other.size_; ++i) push_back(other[i]);
        return *this;
    }
    SegmentedVector& operator=(SegmentedVector&& other) noexcept {
        if (this == &other) return *this;
        clear();
        blocks_ = std::move(other.blocks_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    ~SegmentedVector() { clear(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return blocks_[i >> BlockShift].get()[i & (kBlock - 1)]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> BlockShift].get()[i & (kBlock - 1)]; }
    T& back() { return (*this)[size_ - 1]; }

    // Makes room in the block list for `count` elements; blocks themselves are
    // allocated as they fill.
    void reserve(std::size_t count) { blocks_.reserve((count + kBlock - 1) >> BlockShift); }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if ((size_ >> BlockShift) == blocks_.size()) blocks_.emplace_back(newBlock());
        T* at = &blocks_[size_ >> BlockShift].get()[size_ & (kBlock - 1)];
        std::construct_at(at, std::forward<Args>(args)...);
        ++size_;
        return *at;
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // Removes the elements from index `count` on.
    void truncate(std::size_t count) {
        while (size_ > count) std::destroy_at(&(*this)[--size_]);
        blocks_.resize((size_ + kBlock - 1) >> BlockShift);
    }
    void clear() { truncate(0); }

    template <typename Owner, typename Value>
    class Iterator {
    public:
        Iterator(Owner* owner, std::size_t i) : owner_(owner), i_(i) {}
        Value& operator*() const { return (*owner_)[i_]; }
        Value* operator->() const { return &(*owner_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return i_ == other.i_; }

    private:
        Owner* owner_;
        std::size_t i_;
    };
    Iterator<SegmentedVector, T> begin() { return {this, 0}; }
    Iterator<SegmentedVector, T> end() { return {this, size_}; }
    Iterator<const SegmentedVector, const T> begin() const { return {this, 0}; }
    Iterator<const SegmentedVector, const T> end() const { return {this, size_}; }

private:
    struct FreeBlock {
        void operator()(T* block) const { ::operator delete(block, std::align_val_t{alignof(T)}); }
    };
    using Block = std::unique_ptr<T, FreeBlock>;
    static Block newBlock() {
        return Block(static_cast<T*>(::operator new(sizeof(T) * kBlock, std::align_val_t{alignof(T)})));
    }

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
};

}  // namespace orlen
