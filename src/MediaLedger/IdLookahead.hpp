#pragma once
// The hashes of the ids a walk over a list of ops reaches next (internal to
// the ledger). A walk that searches a SlotTable for every op's id waits for
// memory at each search once the table is large; hashing each id a few ops
// ahead and prefetching its place in the table lets those waits overlap. Only
// a small ring of hashes is kept, not one per op.
//
// Only ASCII ids are hashed ahead (they are their own NFC form); for the
// others the walker normalises the id once its op has passed its check and
// hashes that form itself.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "MediaLedger/LedgerOp.hpp"
#include "MediaLedger/SlotTable.hpp"
#include "MediaLedger/UnicodeText.hpp"

namespace orlen {

class IdLookahead {
public:
    struct Id {
        std::uint64_t hash = 0;  // of the id, when `ascii`
        bool ascii = false;
    };

    // `table` is searched with the hashes; it may grow during the walk.
    IdLookahead(const std::vector<LedgerOp>& ops, const SlotTable& table) : ops_(ops), table_(table) {
        for (std::size_t i = 0; i < std::min(kAhead, ops_.size()); ++i) ring_[i] = hashAhead(i);
    }

    // Op `i`'s id; called for i = 0, 1, 2, ... in turn.
    Id next(std::size_t i) {
        const Id here = ring_[i % kAhead];
        if (i + kAhead < ops_.size()) ring_[i % kAhead] = hashAhead(i + kAhead);
        // The id's bytes may lie apart from the op: load them before they are hashed.
        if (i + 2 * kAhead < ops_.size()) __builtin_prefetch(ops_[i + 2 * kAhead].id.data());
        return here;
    }

private:
    static constexpr std::size_t kAhead = SlotTable::kPrefetchAhead;

    Id hashAhead(std::size_t i) const {
        Id id;
        id.ascii = unicode::isASCII(ops_[i].id);
        if (id.ascii) {
            id.hash = hashText(ops_[i].id);
            table_.prefetch(id.hash);
        }
        return id;
    }

    const std::vector<LedgerOp>& ops_;
    const SlotTable& table_;
    std::array<Id, kAhead> ring_{};
};

}  // namespace orlen
