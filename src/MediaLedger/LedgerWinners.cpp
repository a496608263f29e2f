// The read side of the ledger: register winners, the state they add up to, and
// compaction, which keeps every winner.
#include <algorithm>
#include <limits>

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/WinnerSlots.hpp"

namespace orlen {
namespace {

// Clamps instead of wrapping. A sum overflows only when both numbers have the same sign, so the
// sign of b tells which end was passed: the maximum plus 1 stays the maximum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

}  // namespace

// Walks the ledger once, in ledger order, and leaves in each register the slot number of its
// winning op rather than a copy. The numbers index held_, so they lose their meaning as soon as
// held_ is rearranged. The registers mask lets a caller pay for part of the work; ops that feed
// none of the wanted registers are passed over.
WinnerSlots::WinnerSlots(const Ledger& ledger, LedgerRules rules, std::uint8_t registers) {
    const auto& held = ledger.held_;
    // Every register but watch: the newcomer wins when the held op comes first
    // in ledger order, or, under the faulty test order, when the held op's
    // device sorts first (or, same device, its counter is smaller).
    const bool ledgerOrder = rules.registerOrder == LedgerRules::RegisterOrder::ledger;
    auto prefers = [&](Slot holder, Slot newcomer) {
        // The walk goes in ledger order, so under the ledger's own rule the
        // newcomer is always the later op: no need to reach back to the
        // holder, which for a large ledger lies far away in memory.
        if (ledgerOrder) [[likely]] return true;
        int devices = ledger.dev(held[holder]).compare(ledger.dev(held[newcomer]));
        if (devices != 0) return devices < 0;
        return held[holder].counter < held[newcomer].counter;
    };
    auto take = [&](Slot& holder, Slot newcomer) {
        if (holder == none || prefers(holder, newcomer)) holder = newcomer;
    };
    // The reference points into a vector that may move when another show is added, so it is used
    // within one op and not kept.
    auto showSlots = [&](std::int64_t show) -> ShowSlots& {
        bool inserted;
        const Slot at = showIndex.findOrInsert(showHash(show), static_cast<Slot>(shows.size()),
                                               [&](Slot e) { return shows[e].show == show; }, inserted);
        // The index has just stored the old size of shows as this entry's number, so the push must
        // follow at once to keep the two in step.
        if (inserted) shows.push_back(ShowSlots{.show = show});
        return shows[at];
    };
    std::string buffer;
    // At most one watch entry per op: the table grows once, not step by step.
    if (registers & watches) watchIndex.expect(ledger.order_.size());
    auto wanted = [registers](LedgerOpKind kind) {
        switch (kind) {
        case LedgerOpKind::follow:
        case LedgerOpKind::unfollow: return (registers & showRegisters) != 0;
        case LedgerOpKind::seen: return (registers & (showRegisters | watermarks)) != 0;
        case LedgerOpKind::watch: return (registers & watches) != 0;
        case LedgerOpKind::reorder: return (registers & order) != 0;
        case LedgerOpKind::pref: return (registers & preferences) != 0;
        }
        return false;
    };
    for (Slot slot : ledger.order_) {
        const LedgerOp& op = held[slot].op;
        if (registers != all && !wanted(op.op)) continue;
        switch (op.op) {
        case LedgerOpKind::follow:
        case LedgerOpKind::unfollow: {
            if (!op.show) break;
            ShowSlots& show = showSlots(*op.show);
            take(show.followed, slot);
            // The seed has a register of its own so that a later unfollow, or a follow without a
            // seed, does not wipe the name and poster known from an earlier follow.
            if (op.op == LedgerOpKind::follow && op.seed) take(show.followSeed, slot);
            break;
        }
        case LedgerOpKind::seen: {
            if (!op.show) break;
            // When watermarks are wanted without the show registers, a seen op with neither season
            // nor episode has nothing to add.
            const bool registered = (registers & showRegisters) != 0, episode = op.s || op.e;
            // A show gets an entry only with a winner in it.
            if (!registered && !episode) break;
            ShowSlots& show = showSlots(*op.show);
            if (registered) {
                // Separate registers again: a later seen op without a url moves the last-watched
                // time but leaves the older url in place.
                take(show.seenAny, slot);
                if (op.url) take(show.seenURL, slot);
            }
            if (episode) take(show.seenEpisode, slot);
            break;
        }
        case LedgerOpKind::watch: {
            // An op lacking one of these parts cannot be placed or counted, and the code below
            // dereferences all four unchecked.
            if (!op.channel || !op.key || !op.day || !op.seconds) break;
            const std::uint32_t device = held[slot].device;
            const std::uint64_t keyHash = watchKeyHash(op, buffer, 0);
            bool inserted;
            const Slot keyNumber = watchKeyIndex.findOrInsert(keyHash, static_cast<Slot>(watchKeys.size()), [&](Slot k) {
                return sameWatchKey(held[watchKeys[k]].op, op);
            }, inserted);
            // The first op seen with a key stands for it from here on; its position in watchKeys
            // is the key's number.
            if (inserted) watchKeys.push_back(slot);
            const std::uint32_t day = dayNumber(*op.day);
            // The hash merely spreads the entries. Equality is decided below on device, key number
            // and day, so a collision costs time and does not mix entries.
            std::uint64_t hash = (std::uint64_t{keyNumber} << 32 | day) * 0xff51afd7ed558ccdull;
            hash ^= (device + 1) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 31;
            const Slot at = watchIndex.findOrInsert(hash, static_cast<Slot>(watch.size()), [&](Slot e) {
                return watchDevices[e] == device && watchKeyNumbers[e] == keyNumber && watchDays[e] == day;
            }, inserted);
            if (inserted) {
                // These vectors run in parallel: one index describes one entry in each, so they
                // have to grow together.
                watch.push_back(slot);
                watchDevices.push_back(device);
                watchKeyNumbers.push_back(keyNumber);
                watchDays.push_back(day);
                watchTotals.push_back(*op.seconds);
                break;
            }
            // Largest running total; among equal totals the later in ledger
            // order (never the test order), which is this op: the walk goes
            // in ledger order.
            if (watchTotals[at] <= *op.seconds) {
                // The op's seconds replace the held total and are not added to it. Totals of 300,
                // 450 and 120 from one device for the same key and day leave 450.
                watch[at] = slot;
                watchTotals[at] = *op.seconds;
            }
            break;
        }
        case LedgerOpKind::reorder:
            if (!reorder || prefers(*reorder, slot)) reorder = slot;
            break;
        case LedgerOpKind::pref:
        {
            if (!op.key) break;
            const std::string_view key = *op.key;
            bool inserted;
            Slot at = prefIndex.findOrInsert(hashText(key), static_cast<Slot>(prefs.size()), [&](Slot e) {
                // The keys lie end to end in one string, with the end of each noted. After "ab"
                // and "c" the text is "abc" and the ends are 2 and 3, so key 1 begins at 2 and is
                // one character long.
                const std::uint32_t begin = e == 0 ? 0 : prefKeyEnds[e - 1];
                return std::string_view(prefKeyText).substr(begin, prefKeyEnds[e] - begin) == key;
            }, inserted);
            if (inserted) {
                prefs.push_back(slot);
                prefKeyText += key;
                prefKeyEnds.push_back(static_cast<std::uint32_t>(prefKeyText.size()));
            } else if (prefers(prefs[at], slot)) {
                prefs[at] = slot;
            }
            break;
        }
        }
    }
    // The readers go by show; the index is not used after the walk.
    if (!std::is_sorted(shows.begin(), shows.end(), [](const ShowSlots& a, const ShowSlots& b) { return a.show < b.show; }))
        std::sort(shows.begin(), shows.end(), [](const ShowSlots& a, const ShowSlots& b) { return a.show < b.show; });
}

std::uint64_t WinnerSlots::showHash(std::int64_t show) { return mixedBits(static_cast<std::uint64_t>(show)); }

// Compares the joined "channel|key" texts without building them, to agree with watchKeyHash.
// Channel "a|b" with key "c" equals channel "a" with key "b|c", as both join to "a|b|c". Both ops
// must have a channel and a key.
bool WinnerSlots::sameWatchKey(const LedgerOp& a, const LedgerOp& b) {
    const std::string_view ac = *a.channel, ak = *a.key, bc = *b.channel, bk = *b.key;
    if (ac.size() + ak.size() != bc.size() + bk.size()) return false;
    // With channels of equal length the bar falls in the same place, so the parts can be compared
    // directly.
    if (ac.size() == bc.size()) return ac == bc && ak == bk;
    auto at = [](std::string_view c, std::string_view k, std::size_t i) {
        return i < c.size() ? c[i] : i == c.size() ? '|' : k[i - c.size() - 1];
    };
    for (std::size_t i = 0, n = ac.size() + 1 + ak.size(); i < n; ++i)
        if (at(ac, ak, i) != at(bc, bk, i)) return false;
    return true;
}

// Packs "YYYY-MM-DD" into a number that sorts like the date: "2024-03-09" gives 2024 * 10000 + 3 *
// 100 + 9 = 20240309. It reads fixed positions without checking, so the text must have at least
// ten characters, with digits in those places.
std::uint32_t WinnerSlots::dayNumber(std::string_view d) {
    auto digit = [&](std::size_t i) { return static_cast<std::uint32_t>(d[i] - '0'); };
    return (((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3)) * 10000 + (digit(5) * 10 + digit(6)) * 100 +
           digit(8) * 10 + digit(9);
}

// The caller's buffer is reused from op to op, which spares an allocation once it has grown large
// enough.
std::uint64_t WinnerSlots::watchKeyHash(const LedgerOp& op, std::string& buffer, std::uint64_t seed) {
    buffer.assign(*op.channel);
    buffer += '|';
    buffer += *op.key;
    return hashText(buffer, seed);
}

Winners Ledger::winners(LedgerRules rules) const {
    WinnerSlots slots(*this, rules);
    Winners out;
    for (const WinnerSlots::ShowSlots& show : slots.shows) {
        auto copy = [&](std::uint32_t slot, std::map<std::int64_t, LedgerOp>& to) {
            // The constructor leaves shows sorted by id, so each new entry belongs at the end of
            // its map and the hint is right.
            if (slot != WinnerSlots::none) to.emplace_hint(to.end(), show.show, held_[slot].op);
        };
        copy(show.followed, out.followed);
        copy(show.followSeed, out.followSeed);
        copy(show.seenAny, out.seenAny);
        copy(show.seenEpisode, out.seenEpisode);
        copy(show.seenURL, out.seenURL);
    }
    if (slots.reorder) out.reorder = held_[*slots.reorder].op;
    for (std::uint32_t slot : slots.prefs) out.prefs.emplace(*held_[slot].op.key, held_[slot].op);
    for (std::uint32_t slot : slots.watch) {
        const LedgerOp& op = held_[slot].op;
        // Grouped by device, then watch key, then day, with no summing across devices as
        // materialize does.
        out.watch[std::string(dev(held_[slot]))][watchKey(*op.channel, *op.key)].emplace(*op.day, op);
    }
    return out;
}

// Merges the winners into one state: the registers of a show are combined, watch seconds are added
// up over the devices, and the order and preferences are taken from their winning ops.
LedgerState Ledger::materialize(LedgerRules rules) const {
    WinnerSlots slots(*this, rules);
    LedgerState state;
    // One state per show with a winner in any show register, each made
    // whole and put at the end (the entries come by show ascending).
    for (const WinnerSlots::ShowSlots& show : slots.shows) {
        // A show known from seen ops alone has no follow winner; it still gets a state, with
        // followed false.
        const bool followed =
            show.followed != WinnerSlots::none && held_[show.followed].op.op == LedgerOpKind::follow;
        ShowState& s = state.shows.emplace_hint(state.shows.end(), show.show, ShowState(show.show, followed))->second;
        if (show.seenAny != WinnerSlots::none) s.lastWatchedAt = held_[show.seenAny].op.at;
        if (show.followSeed != WinnerSlots::none) {
            const FollowedShowSeed& seed = *held_[show.followSeed].op.seed;
            s.name = seed.name;
            s.channelID = seed.channelID;
            s.posterPath = seed.posterPath;
            s.addedHow = seed.addedHow;
        }
        if (show.seenEpisode != WinnerSlots::none) {
            // Season and episode come from the same op, even when one of them is absent there, so
            // the pair does not mix two different ops.
            s.lastSeenSeason = held_[show.seenEpisode].op.s;
            s.lastSeenEpisode = held_[show.seenEpisode].op.e;
        }
        if (show.seenURL != WinnerSlots::none) s.lastURL = held_[show.seenURL].op.url.optional();
    }
    {
        // Each device's total per watch key and day, ordered by the key's
        // number and the day: the nested maps then fill at their ends.
        // Ordered without comparing: stable counting passes over the day
        // (11 bits at a time from the lowest, of its distance from the
        // earliest day), then one over the key's number (they run from 0 to
        // one below the count of keys).
        const std::size_t entries = slots.watch.size();
        std::vector<std::uint32_t> order(entries), spare(entries);
        for (std::size_t e = 0; e < entries; ++e) order[e] = static_cast<std::uint32_t>(e);
        if (entries > 1) {
            const auto [low, high] = std::minmax_element(slots.watchDays.begin(), slots.watchDays.end());
            const std::uint32_t earliest = *low, range = *high - *low;
            constexpr int digitBits = 11;
            constexpr std::uint32_t digits = 1u << digitBits;
            // One place more than there are digits, so that counting at digit + 1 and summing up
            // leaves the start position of each digit. Digits 0, 0, 1 give starts 0 and 2.
            std::vector<std::uint32_t> counts(digits + 1);
            // Days 20240101 and 20240131 lie 30 apart and need one pass; 20240101 and 20250101 lie
            // 10000 apart, more than 2047, and need two. A single day needs none. The bound of 32
            // comes first so that the range is not shifted by 33, which is undefined.
            for (int shift = 0; shift < 32 && (range >> shift) != 0; shift += digitBits) {
                std::fill(counts.begin(), counts.end(), 0);
                auto digit = [&](std::uint32_t e) { return ((slots.watchDays[e] - earliest) >> shift) & (digits - 1); };
                for (std::uint32_t e : order) ++counts[digit(e) + 1];
                for (std::uint32_t d = 0; d < digits; ++d) counts[d + 1] += counts[d];
                // Entries are placed in their present order, which keeps the pass stable; without
                // that a later pass would undo the work of the earlier ones.
                for (std::uint32_t e : order) spare[counts[digit(e)]++] = e;
                order.swap(spare);
            }
        }
        const std::size_t keys = slots.watchKeys.size();
        std::vector<std::uint32_t> next(keys + 1, 0);
        for (std::uint32_t k : slots.watchKeyNumbers) ++next[k + 1];
        for (std::size_t k = 0; k < keys; ++k) next[k + 1] += next[k];
        std::vector<std::pair<std::uint64_t, std::int64_t>> totals(entries);
        // Taken by day, so within each key the days stay ascending. Entries of different devices
        // for the same key and day end up side by side with equal packed numbers.
        for (std::uint32_t e : order) {
            const std::uint32_t k = slots.watchKeyNumbers[e];
            totals[next[k]++] = {std::uint64_t{k} << 32 | slots.watchDays[e], slots.watchTotals[e]};
        }
        std::map<std::string, std::int64_t>* days = nullptr;
        std::uint32_t currentKey = SlotTable::kNone;
        // Stands for "no group yet". No entry can equal it, because a day number made of eight
        // digits stays far below 32 set bits.
        std::uint64_t current = ~std::uint64_t{0};
        std::int64_t sum = 0;
        auto flush = [&] {
            if (current == ~std::uint64_t{0}) return;
            // The day's number back as "YYYY-MM-DD" (its four digits of year
            // included), written digit by digit.
            std::uint32_t d = static_cast<std::uint32_t>(current & 0xFFFFFFFFu);
            char text[10] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0'};
            for (int at : {9, 8, 6, 5, 3, 2, 1, 0}) {
                text[at] = static_cast<char>('0' + d % 10);
                d /= 10;
            }
            days->emplace_hint(days->end(), std::string(text, sizeof text), sum);
        };
        // Here order is the packed key and day, hiding the index vector of the same name. A change
        // of it closes one group and opens the next: 300 seconds from one device and 200 from
        // another on the same day become one entry of 500.
        for (const auto& [order, seconds] : totals) {
            if (order != current) {
                flush();
                const auto key = static_cast<std::uint32_t>(order >> 32);
                if (key != currentKey) {
                    currentKey = key;
                    const LedgerOp& op = held_[slots.watchKeys[key]].op;
                    // The pointer outlives later insertions, since a std::map does not move its
                    // elements.
                    days = &state.watchSeconds[watchKey(*op.channel, *op.key)];
                }
                current = order;
                sum = 0;
            }
            sum = saturatingAdd(sum, seconds);
        }
        // The loop writes a group when the next one starts, so the last group is still pending
        // here; with no entries this does nothing.
        flush();
    }
    if (slots.reorder) {
        const LedgerOp& op = held_[*slots.reorder].op;
        state.channelOrder = op.order.value_or(std::vector<std::string>{});
        state.hiddenChannels = op.hidden.value_or(std::vector<std::string>{});
    }
    // A winning pref op without a value leaves the preference out of the state; an older value
    // does not come back.
    for (std::uint32_t slot : slots.prefs)
        if (held_[slot].op.value) state.prefs.emplace(*held_[slot].op.key, *held_[slot].op.value);
    return state;
}

// Drops ops older than keepingSince that win no register, notes per device how far it has dropped,
// and returns the count. An op dated exactly keepingSince stays.
std::size_t Ledger::compact(std::int64_t keepingSince, LedgerRules rules) {
    WinnerSlots slots(*this, rules);
    std::vector<char> keep(held_.size(), 0);
    slots.forEach([&](std::uint32_t slot) { keep[slot] = 1; });
    // The whole choice is made against the marks as they stand now.
    std::vector<char> drop(held_.size(), 0);
    std::size_t dropped = 0;
    for (std::uint32_t i = 0; i < held_.size(); ++i) {
        const Held& h = held_[i];
        if (keep[i] || h.op.at >= keepingSince) continue;
        if (h.op.op == LedgerOpKind::unfollow) {
            auto mark = compactedThrough_.find(dev(h));
            // A losing unfollow stays until its device's mark already covers it. With a mark of 5,
            // counter 6 is kept and counter 5 may go; a device without a mark counts as 0.
            if (h.counter > (mark == compactedThrough_.end() ? 0 : mark->second)) continue;
        }
        drop[i] = 1;
        ++dropped;
    }
    // With nothing to drop, the marks, slots and order stay exactly as they were.
    if (dropped == 0) return 0;
    // Must come before the loop that moves the held ops out, as it still reads their devices and
    // counters.
    for (std::uint32_t i = 0; i < held_.size(); ++i)
        if (drop[i]) raise(compactedThrough_, dev(held_[i]), held_[i].counter);
    // Old slot to new slot. If slot 1 of four is dropped, 0, 2 and 3 become 0, 1 and 2, and the
    // order 3, 1, 0, 2 becomes 2, 0, 1.
    std::vector<std::uint32_t> renumber(held_.size(), 0);
    SegmentedVector<Held> kept;
    kept.reserve(held_.size() - dropped);
    for (std::uint32_t i = 0; i < held_.size(); ++i) {
        if (drop[i]) continue;
        renumber[i] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(std::move(held_[i]));
    }
    std::vector<std::uint32_t> order;
    order.reserve(kept.size());
    for (auto slot : order_)
        if (!drop[slot]) order.push_back(renumber[slot]);
    held_ = std::move(kept);
    order_ = std::move(order);
    // The slot numbers have changed, so this has to follow once both held_ and order_ are in
    // place.
    reindex();
    return dropped;
}

// Collects the unfollow ops still held, in ledger order, whether or not they win, so one show can
// appear more than once.
std::vector<LedgerOp> Ledger::tombstones() const {
    std::vector<LedgerOp> out;
    for (auto slot : order_)
        if (held_[slot].op.op == LedgerOpKind::unfollow) out.push_back(held_[slot].op);
    return out;
}

}  // namespace orlen
