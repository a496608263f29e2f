#pragma once
// The register winners as slots of one ledger (internal to the module): the
// walk that decides them runs once, and materialising, compaction and the
// public `Winners` copy read its result.
#include <cstdint>
#include <map>
#include <optional>

#include "MediaLedger/Ledger.hpp"

namespace orlen {

struct WinnerSlots {
    using Slot = std::uint32_t;
    std::map<std::int64_t, Slot> followed, followSeed, seenAny, seenEpisode, seenURL;
    std::optional<Slot> reorder;
    TextMap<Slot> prefs;
    // NFC device id -> watch key -> day -> slot
    TextMap<TextMap<TextMap<Slot>>> watch;

    explicit WinnerSlots(const Ledger& ledger);

    // Calls `visit(slot)` for every winning slot (a slot may come more than once).
    template <typename F>
    void forEach(F&& visit) const {
        for (const auto* m : {&followed, &followSeed, &seenAny, &seenEpisode, &seenURL})
            for (const auto& [show, slot] : *m) visit(slot);
        if (reorder) visit(*reorder);
        for (const auto& [key, slot] : prefs) visit(slot);
        for (const auto& [dev, keys] : watch)
            for (const auto& [watchKey, days] : keys)
                for (const auto& [day, slot] : days) visit(slot);
    }
};

}  // namespace orlen
