/*
 * Keeps open connections in an id-keyed map beside two maps keyed by address: how many connections
 * each holds and when it last signed a request. A newcomer goes through admit(), which asks
 * choose() for a victim once the table is full; later reports by id update the flags and times
 * that choose() ranks. Reports for an id already removed do nothing, so a displaced connection may
 * still report late. No lock is taken here, so callers must serialise their calls.
 */
#include "ControlNetwork/ControlSessionTable.hpp"

#include <limits>
#include <tuple>

namespace orlen {

ControlSessionTable::Admission ControlSessionTable::admit(const std::string& address, bool established, Time now) {
    Admission out;
    // Checked before any victim is sought, so a newcomer over its own address's bound displaces
    // nobody.
    if (fromAddress(address) >= bounds_.perAddress) {
        out.verdict = Admission::Verdict::tooManyFromAddress;
        return out;
    }
    if (entries_.size() >= bounds_.total) {
        std::optional<Id> victim = choose(standing(address, now), now);
        if (!victim) {
            bool anyWaiting = false;
            for (const auto& [id, entry] : entries_) anyWaiting = anyWaiting || !entry.atWork;
            out.verdict = anyWaiting ? Admission::Verdict::outranked : Admission::Verdict::allAtWork;
            return out;
        }
        // Read before remove(), which erases the entry.
        out.displacedAnswered = entries_.at(*victim).answered;
        remove(*victim);
        out.displaced = victim;
    }
    // Ids start at 1 and are not reused, so 0 in an Admission means no place was given.
    out.id = ++next_;
    entries_.emplace(out.id, Entry{address, now, established, false});
    ++perAddress_[address];
    return out;
}

void ControlSessionTable::progressed(Id id, Time now) {
    if (auto it = entries_.find(id); it != entries_.end()) it->second.lastProgress = now;
}

void ControlSessionTable::established(Id id, Time now) {
    if (auto it = entries_.find(id); it != entries_.end()) {
        it->second.established = true;
        it->second.lastProgress = now;
    }
}

void ControlSessionTable::atWork(Id id) {
    if (auto it = entries_.find(id); it != entries_.end()) it->second.atWork = true;
}

void ControlSessionTable::answered(Id id, Time now) {
    if (auto it = entries_.find(id); it != entries_.end()) {
        // Keeps the entry out of the waiting counts in choose(), which tests `answered` before
        // `atWork` and so can still pick it.
        it->second.atWork = true;
        it->second.answered = true;
        it->second.lastProgress = now;
    }
}

void ControlSessionTable::remove(Id id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // Must precede the erase below, since the address is read from the entry. Dropping zero counts
    // limits the map to addresses with open connections.
    if (auto a = perAddress_.find(it->second.address); a != perAddress_.end() && --a->second == 0) perAddress_.erase(a);
    entries_.erase(it);
}

void ControlSessionTable::signedFrom(const std::string& address, Time now) {
    auto it = lastSigned_.find(address);
    if (it != lastSigned_.end()) {
        // Time only moves forward, so reports arriving out of order cannot shorten an address's
        // standing.
        if (now > it->second) it->second = now;
        return;
    }
    if (lastSigned_.size() >= rememberedAddresses) {
        auto oldest = lastSigned_.begin();
        for (auto i = lastSigned_.begin(); i != lastSigned_.end(); ++i)
            if (i->second < oldest->second) oldest = i;
        // The evicted address falls back to unknown, not lapsed.
        lastSigned_.erase(oldest);
    }
    lastSigned_.emplace(address, now);
}

ControlSessionTable::Standing ControlSessionTable::standing(const std::string& address, Time now) const {
    auto it = lastSigned_.find(address);
    if (it == lastSigned_.end()) return Standing::unknown;
    return now - it->second <= trustedFor ? Standing::trusted : Standing::lapsed;
}

std::size_t ControlSessionTable::fromAddress(const std::string& address) const {
    auto it = perAddress_.find(address);
    return it == perAddress_.end() ? 0 : it->second;
}

std::optional<ControlSessionTable::Id> ControlSessionTable::choose(Standing newcomer, Time now) const {
    std::map<std::string, std::size_t> waiting;
    for (const auto& [id, entry] : entries_)
        if (!entry.atWork) ++waiting[entry.address];
    // Smallest first: rank (an answered connection before all), not stuck, a
    // smaller share, more recent progress (for an answered one, its answer),
    // later acceptance.
    using Key = std::tuple<int, bool, std::size_t, Time, Id>;
    std::optional<Key> best;
    std::optional<Id> chosen;
    for (const auto& [id, entry] : entries_) {
        Key key;
        if (entry.answered) {
            key = Key{-1, false, 0, entry.lastProgress, id};
        } else {
            if (entry.atWork) continue;
            Standing s = standing(entry.address, now);
            // Relies on the enum's order: unknown < lapsed < trusted.
            if (s > newcomer) continue;
            int rank = s == Standing::trusted ? (entry.established ? 3 : 2) : static_cast<int>(s);
            bool stuck = !entry.established && now - entry.lastProgress >= stuckAfter;
            // Subtracting from the maximum puts larger shares first: 5 waiting connections give
            // max-5, which sorts before max-1. The id makes keys unique.
            key = Key{rank, !stuck, std::numeric_limits<std::size_t>::max() - waiting[entry.address],
                      entry.lastProgress, id};
        }
        if (!best || key < *best) {
            best = key;
            chosen = id;
        }
    }
    return chosen;
}

}  // namespace orlen
