#pragma once
// An open-addressing hash index from a 64-bit hash to a slot number in some
// other container (internal to the ledger). It stores no keys: callers verify
// a candidate slot against their own data, so a hash collision costs a
// comparison, never a wrong answer, and the table copies as one flat array
// (on huge pages once it is large: see HugePageArray).
//
// An entry is eight bytes: the slot and the hash's upper 32 bits. The table's
// top bits of the hash choose where a search begins, so the stored half tells
// an entry's place again when the table doubles (the entries then move in two
// streams, not to random places), and the bits below the place tell apart
// entries that begin at the same place.
//
// The table is sized for at most half full and grows only past three
// quarters: a ledger built for its ops takes in half as many again (a merge
// with a copy that went apart) in the table it has. A search in a table three
// quarters full walks a few more entries, but eight share a cache line, while
// growing means a fresh table twice the size, every entry placed again, and on
// a virtual machine first touches of fresh memory that cost more than that.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "Platform/HugePageArray.hpp"

namespace orlen {

// The 64-bit finaliser of MurmurHash3: every bit of `h` moves the top bits,
// which choose where a search begins.
inline std::uint64_t mixedBits(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

inline std::uint64_t hashText(std::string_view text, std::uint64_t seed = 0xcbf29ce484222325ull) {
    // FNV-1a over 8-byte words, then a final avalanche.
    std::uint64_t h = seed ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        __builtin_memcpy(&w, text.data() + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < text.size(); ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ull;
    return mixedBits(h);
}

class SlotTable {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    void reserve(std::size_t count) {
        if (entries_.empty() || (count + 1) * 2 > entries_.size()) rehash(capacityFor(count));
    }
    std::size_t size() const { return size_; }
    // Tells the table it may come to hold up to `count` entries (0: no longer
    // expected): should it fill up before then, it grows once to the size for
    // all of them instead of doubling step by step. Nothing is allocated
    // ahead, and the bound can be lowered as it becomes known better (a
    // merge: the ids held plus the document's ops not yet looked at), so the
    // table is not made larger than its entries will need.
    void expect(std::size_t count) { expected_ = count; }
    // How far ahead of its searches a caller prefetches.
    static constexpr std::size_t kPrefetchAhead = 16;
    void clear() {
        entries_ = {};
        mask_ = 0;
        shift_ = 32;
        size_ = 0;
        expected_ = 0;
    }

    // Starts loading the place where a search for `hash` begins. A large
    // table lies far beyond the processor's caches, so each search waits for
    // memory; callers with many keys to look up prefetch a few keys ahead and
    // let those waits overlap. Always inlined: GCC takes an out-of-line
    // function whose only effect is a prefetch for a pure one and drops the
    // call.
    [[gnu::always_inline]] void prefetch(std::uint64_t hash) const {
        if (!entries_.empty()) __builtin_prefetch(&entries_[home(tagOf(hash))]);
    }

    // The slot whose hash is `hash` and for which `same(slot)` holds, or kNone.
    template <typename Same>
    std::uint32_t find(std::uint64_t hash, Same&& same) const {
        if (entries_.empty()) return kNone;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = home(tag);; i = (i + 1) & mask_) {
            const Entry& e = entries_[i];
            if (e.slot == kNone) return kNone;
            if (e.tag == tag && same(e.slot)) return e.slot;
        }
    }
    // The slot stored for the key, inserting `slot` when there is none; `inserted`
    // tells which.
    template <typename Same>
    std::uint32_t findOrInsert(std::uint64_t hash, std::uint32_t slot, Same&& same, bool& inserted) {
        if (full()) grow();
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = home(tag);; i = (i + 1) & mask_) {
            Entry& e = entries_[i];
            if (e.slot == kNone) {
                e = Entry{tag, slot};
                ++size_;
                inserted = true;
                return slot;
            }
            if (e.tag == tag && same(e.slot)) {
                inserted = false;
                return e.slot;
            }
        }
    }
    // Adds `slot` under `hash` for a key the caller knows the table lacks,
    // without comparing it against the slots already held.
    void insert(std::uint64_t hash, std::uint32_t slot) {
        if (full()) grow();
        place(Entry{tagOf(hash), slot});
        ++size_;
    }

private:
    struct Entry {
        std::uint32_t tag = 0;
        std::uint32_t slot = kNone;
    };
    static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
    std::size_t home(std::uint32_t tag) const { return static_cast<std::size_t>(tag >> shift_) & mask_; }
    void place(Entry entry) {
        std::size_t i = home(entry.tag);
        while (entries_[i].slot != kNone) i = (i + 1) & mask_;
        entries_[i] = entry;
    }
    // One more entry would fill the table past three quarters.
    bool full() const { return (size_ + 1) * 4 > entries_.size() * 3; }
    static std::size_t capacityFor(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2 + 2) capacity *= 2;
        // Places come from the 32 stored bits, and slots are 32-bit numbers.
        if (capacity > (std::size_t{1} << 32)) throw std::length_error("SlotTable: more than 2^31 entries");
        return capacity;
    }
    void grow() { rehash(capacityFor(std::max(size_ + 1, expected_))); }
    void rehash(std::size_t capacity) {
        HugePageArray<Entry> old = std::move(entries_);
        entries_ = HugePageArray<Entry>(capacity, Entry{});
        mask_ = capacity - 1;
        shift_ = 32 - std::countr_zero(capacity);
        for (const Entry& e : old)
            if (e.slot != kNone) place(e);
    }

    HugePageArray<Entry> entries_;
    std::size_t mask_ = 0;
    int shift_ = 32;
    std::size_t size_ = 0;
    std::size_t expected_ = 0;
};

}  // namespace orlen
