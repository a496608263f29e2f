// The read side of the ledger: register winners, the state they add up to, and
// compaction, which keeps every winner.
#include <limits>

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerTestHooks.hpp"
#include "MediaLedger/WinnerSlots.hpp"

namespace orlen {
namespace {

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

}  // namespace

WinnerSlots::WinnerSlots(const Ledger& ledger) {
    const auto& held = ledger.held_;
    // Every register but watch: the newcomer wins when the held op comes first
    // in ledger order, or, under the faulty test order, when the held op's
    // device sorts first (or, same device, its counter is smaller).
    auto prefers = [&](Slot holder, Slot newcomer) {
        if (!LedgerTestHooks::breakRegisterOrdering()) return ledger.before(holder, newcomer);
        int devices = held[holder].dev().compare(held[newcomer].dev());
        if (devices != 0) return devices < 0;
        return held[holder].key.counter < held[newcomer].key.counter;
    };
    auto offer = [&](auto& map, const auto& key, Slot slot) {
        auto [it, inserted] = map.try_emplace(key, slot);
        if (!inserted && prefers(it->second, slot)) it->second = slot;
    };
    std::string watchKey;
    for (Slot slot : ledger.order_) {
        const LedgerOp& op = held[slot].op;
        switch (op.op) {
        case LedgerOpKind::follow:
        case LedgerOpKind::unfollow:
            if (!op.show) break;
            offer(followed, *op.show, slot);
            if (op.op == LedgerOpKind::follow && op.seed) offer(followSeed, *op.show, slot);
            break;
        case LedgerOpKind::seen:
            if (!op.show) break;
            offer(seenAny, *op.show, slot);
            if (op.s || op.e) offer(seenEpisode, *op.show, slot);
            if (op.url) offer(seenURL, *op.show, slot);
            break;
        case LedgerOpKind::watch: {
            if (!op.channel || !op.key || !op.day || !op.seconds) break;
            watchKey.assign(*op.channel);
            watchKey += '|';
            watchKey += *op.key;
            auto devIt = watch.find(held[slot].dev());
            if (devIt == watch.end()) devIt = watch.emplace(std::string(held[slot].dev()), TextMap<TextMap<Slot>>{}).first;
            auto keyIt = devIt->second.find(watchKey);
            if (keyIt == devIt->second.end()) keyIt = devIt->second.emplace(watchKey, TextMap<Slot>{}).first;
            auto& days = keyIt->second;
            auto dayIt = days.find(*op.day);
            if (dayIt == days.end()) {
                days.emplace(*op.day, slot);
                break;
            }
            // Largest running total; among equal totals the later in ledger
            // order (never the test order).
            std::int64_t heldSeconds = held[dayIt->second].op.seconds.value_or(0);
            if (heldSeconds < *op.seconds ||
                (heldSeconds == *op.seconds && ledger.before(dayIt->second, slot)))
                dayIt->second = slot;
            break;
        }
        case LedgerOpKind::reorder:
            if (!reorder || prefers(*reorder, slot)) reorder = slot;
            break;
        case LedgerOpKind::pref:
            if (!op.key) break;
            if (auto it = prefs.find(*op.key); it != prefs.end()) {
                if (prefers(it->second, slot)) it->second = slot;
            } else {
                prefs.emplace(*op.key, slot);
            }
            break;
        }
    }
}

WinnerSlots Ledger::winnerSlots() const { return WinnerSlots(*this); }

Winners Ledger::winners() const {
    WinnerSlots slots(*this);
    Winners out;
    auto copy = [&](const std::map<std::int64_t, std::uint32_t>& from, std::map<std::int64_t, LedgerOp>& to) {
        for (const auto& [show, slot] : from) to.emplace(show, held_[slot].op);
    };
    copy(slots.followed, out.followed);
    copy(slots.followSeed, out.followSeed);
    copy(slots.seenAny, out.seenAny);
    copy(slots.seenEpisode, out.seenEpisode);
    copy(slots.seenURL, out.seenURL);
    if (slots.reorder) out.reorder = held_[*slots.reorder].op;
    for (const auto& [key, slot] : slots.prefs) out.prefs.emplace(key, held_[slot].op);
    for (const auto& [dev, keys] : slots.watch)
        for (const auto& [watchKey, days] : keys)
            for (const auto& [day, slot] : days) out.watch[dev][watchKey].emplace(day, held_[slot].op);
    return out;
}

LedgerState Ledger::materialize() const {
    WinnerSlots slots(*this);
    LedgerState state;
    auto showState = [&](std::int64_t show) -> ShowState& {
        auto it = state.shows.find(show);
        if (it != state.shows.end()) return it->second;
        auto followedIt = slots.followed.find(show);
        bool followed = followedIt != slots.followed.end() && held_[followedIt->second].op.op == LedgerOpKind::follow;
        return state.shows.emplace(show, ShowState(show, followed)).first->second;
    };
    for (const auto& [show, slot] : slots.followed) showState(show);
    for (const auto& [show, slot] : slots.seenAny) showState(show).lastWatchedAt = held_[slot].op.at;
    for (const auto& [show, slot] : slots.followSeed) {
        const FollowedShowSeed& seed = *held_[slot].op.seed;
        ShowState& s = showState(show);
        s.name = seed.name;
        s.channelID = seed.channelID;
        s.posterPath = seed.posterPath;
        s.addedHow = seed.addedHow;
    }
    for (const auto& [show, slot] : slots.seenEpisode) {
        ShowState& s = showState(show);
        s.lastSeenSeason = held_[slot].op.s;
        s.lastSeenEpisode = held_[slot].op.e;
    }
    for (const auto& [show, slot] : slots.seenURL) showState(show).lastURL = held_[slot].op.url;
    for (const auto& [dev, keys] : slots.watch)
        for (const auto& [watchKey, days] : keys) {
            auto& perDay = state.watchSeconds[watchKey];
            for (const auto& [day, slot] : days) {
                auto& sum = perDay[day];
                sum = saturatingAdd(sum, held_[slot].op.seconds.value_or(0));
            }
        }
    if (slots.reorder) {
        const LedgerOp& op = held_[*slots.reorder].op;
        state.channelOrder = op.order.value_or(std::vector<std::string>{});
        state.hiddenChannels = op.hidden.value_or(std::vector<std::string>{});
    }
    for (const auto& [key, slot] : slots.prefs)
        if (held_[slot].op.value) state.prefs.emplace(key, *held_[slot].op.value);
    return state;
}

std::size_t Ledger::compact(std::int64_t keepingSince) {
    WinnerSlots slots(*this);
    std::vector<char> keep(held_.size(), 0);
    slots.forEach([&](std::uint32_t slot) { keep[slot] = 1; });
    // The whole choice is made against the marks as they stand now.
    std::vector<char> drop(held_.size(), 0);
    std::size_t dropped = 0;
    for (std::uint32_t i = 0; i < held_.size(); ++i) {
        const Held& h = held_[i];
        if (keep[i] || h.op.at >= keepingSince) continue;
        if (h.op.op == LedgerOpKind::unfollow) {
            auto mark = compactedThrough_.find(h.dev());
            if (h.key.counter > (mark == compactedThrough_.end() ? 0 : mark->second)) continue;
        }
        drop[i] = 1;
        ++dropped;
    }
    if (dropped == 0) return 0;
    for (std::uint32_t i = 0; i < held_.size(); ++i)
        if (drop[i]) raise(compactedThrough_, held_[i].dev(), held_[i].key.counter);
    std::vector<std::uint32_t> renumber(held_.size(), 0);
    std::vector<Held> kept;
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
    index_.clear();
    for (std::uint32_t i = 0; i < held_.size(); ++i) index_.emplace(std::string(held_[i].id()), i);
    return dropped;
}

std::vector<LedgerOp> Ledger::tombstones() const {
    std::vector<LedgerOp> out;
    for (auto slot : order_)
        if (held_[slot].op.op == LedgerOpKind::unfollow) out.push_back(held_[slot].op);
    return out;
}

}  // namespace orlen
