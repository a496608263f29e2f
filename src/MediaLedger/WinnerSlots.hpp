#pragma once
// The register winners as slots of one ledger (internal to the module): the
// walk that decides them runs once, and materialising, compaction and the
// public `Winners` copy read its result.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/SlotTable.hpp"

namespace orlen {

struct WinnerSlots {
    using Slot = std::uint32_t;
    static constexpr Slot none = SlotTable::kNone;
    // The show registers' winners of one show (`none` where it has none).
    struct ShowSlots {
        std::int64_t show = 0;
        Slot followed = none, followSeed = none, seenAny = none, seenEpisode = none, seenURL = none;
    };
    // One entry per show that has a winner in any show register, by show
    // ascending once the walk is done; `showIndex` finds a show's entry by
    // the hash of its id during the walk (one look-up per op, where ordered
    // maps took one per register, each a walk down a tree and a node made).
    std::vector<ShowSlots> shows;
    SlotTable showIndex;
    std::optional<Slot> reorder;
    // One winner per pref key, in no particular order; `prefIndex` finds an
    // entry by the hash of its key.
    std::vector<Slot> prefs;
    SlotTable prefIndex;
    // The key of each entry of `prefs`, end to end in `prefKeyText` (entry i
    // ends at prefKeyEnds[i]): a repeated key is checked against this compact
    // copy instead of the holder's op far away in the ledger.
    std::string prefKeyText;
    std::vector<std::uint32_t> prefKeyEnds;
    // One winner per device, watch key and day; `watchIndex` finds an entry of
    // `watch` by the hash of those three.
    std::vector<Slot> watch;
    SlotTable watchIndex;
    // Per entry of `watch`: its device, the number of its watch key in
    // `watchKeys`, its day as yyyymmdd and its winner's seconds. The walk
    // compares these numbers instead of reaching back into the held ops, which
    // for a large ledger lie far apart in memory.
    std::vector<std::uint32_t> watchDevices, watchKeyNumbers, watchDays;
    std::vector<std::int64_t> watchTotals;
    // One op of each distinct watch key ("channel|key"), found by its hash.
    std::vector<Slot> watchKeys;
    SlotTable watchKeyIndex;

    // The registers to decide; a reader that needs a few skips the others' work.
    enum Registers : std::uint8_t {
        showRegisters = 1,  // followed, followSeed, seenAny, seenEpisode, seenURL
        watches = 2,
        order = 4,  // reorder
        preferences = 8,
        all = 15,
        // Only seenEpisode of the show registers (contained in `showRegisters`).
        watermarks = 16,
    };

    explicit WinnerSlots(const Ledger& ledger, LedgerRules rules = {}, std::uint8_t registers = all);

    // Channel, "|" and key of a watch op, compared without building the text.
    static bool sameWatchKey(const LedgerOp& a, const LedgerOp& b);
    static std::uint64_t watchKeyHash(const LedgerOp& op, std::string& buffer, std::uint64_t seed);
    // Where a show's id begins its search in `showIndex`.
    static std::uint64_t showHash(std::int64_t show);
    // A checked "yyyy-MM-dd" day as the number yyyymmdd (which sorts as the text does).
    static std::uint32_t dayNumber(std::string_view day);

    // Calls `visit(slot)` for every winning slot (a slot may come more than once).
    template <typename F>
    void forEach(F&& visit) const {
        for (const ShowSlots& s : shows)
            for (Slot slot : {s.followed, s.followSeed, s.seenAny, s.seenEpisode, s.seenURL})
                if (slot != none) visit(slot);
        if (reorder) visit(*reorder);
        for (Slot slot : prefs) visit(slot);
        for (Slot slot : watch) visit(slot);
    }
};

}  // namespace orlen
