#include "MediaLedger/Ledger.hpp"

#include <algorithm>
#include <limits>

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/LedgerError.hpp"

namespace orlen {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::string nfcKey(std::string_view text) { return unicode::nfc(text); }

// The form ids are compared in: NFC, which an ASCII id is already; `buffer`
// holds it otherwise.
std::string_view idKey(std::string_view id, std::string& buffer) {
    if (unicode::isASCII(id)) return id;
    buffer = nfcKey(id);
    return buffer;
}

}  // namespace

Ledger::Ledger(std::string deviceID) : deviceID_(std::move(deviceID)), deviceKey_(nfcKey(deviceID_)) {}

Ledger::Ledger(std::string deviceID, const LedgerDocument& document) : Ledger(std::move(deviceID)) {
    for (const auto& [device, value] : document.clock) raise(clock_, device, value);
    for (const auto& [device, mark] : document.compactedThrough) raise(compactedThrough_, device, mark);
    held_.reserve(document.ops.size());
    index_.reserve(document.ops.size());
    for (const auto& op : document.ops) {
        op.validate();
        std::uint32_t slot = find(op.id);
        if (slot != SlotTable::kNone) {
            // A repeated id: the later copy replaces the one held so far.
            held_[slot] = makeHeld(op);
            raise(clock_, dev(held_[slot]), held_[slot].counter);
        } else {
            hold(op);
        }
    }
    order_.resize(held_.size());
    for (std::uint32_t i = 0; i < held_.size(); ++i) order_[i] = i;
    // A document in ledger order (as every canonical one is) needs no sort.
    auto earlier = [this](std::uint32_t a, std::uint32_t b) { return before(a, b); };
    if (!std::is_sorted(order_.begin(), order_.end(), earlier)) std::sort(order_.begin(), order_.end(), earlier);
}

bool Ledger::before(std::uint32_t a, std::uint32_t b) const {
    const Held& x = held_[a];
    const Held& y = held_[b];
    if (x.op.at != y.op.at) return x.op.at < y.op.at;
    if (x.device != y.device) return devices_[x.device] < devices_[y.device];
    if (x.counter != y.counter) return x.counter < y.counter;
    return x.id() < y.id();
}

void Ledger::raise(Counters& counters, std::string_view device, std::int64_t value) {
    std::string normal;
    if (!unicode::isASCII(device)) {
        normal = nfcKey(device);
        device = normal;
    }
    auto it = counters.find(device);
    if (it == counters.end()) counters.emplace(std::string(device), value);
    else if (it->second < value) it->second = value;
}

Ledger::Held Ledger::makeHeld(LedgerOp op) {
    Held h;
    h.counter = op.counter();
    if (!unicode::isASCII(op.id)) {
        std::string normal = nfcKey(op.id);
        if (normal != op.id) h.nfcID = std::move(normal);
    }
    h.idHash = hashText(h.nfcID ? std::string_view(*h.nfcID) : std::string_view(op.id));
    std::string normalDev;
    std::string_view devKey = op.dev;
    if (!unicode::isASCII(devKey)) {
        normalDev = nfcKey(devKey);
        devKey = normalDev;
    }
    auto it = deviceIndex_.find(devKey);
    if (it == deviceIndex_.end()) {
        it = deviceIndex_.emplace(std::string(devKey), static_cast<std::uint32_t>(devices_.size())).first;
        devices_.emplace_back(devKey);
    }
    h.device = it->second;
    h.op = std::move(op);
    return h;
}

std::uint32_t Ledger::hold(LedgerOp op) {
    auto slot = static_cast<std::uint32_t>(held_.size());
    held_.push_back(makeHeld(std::move(op)));
    Held& h = held_.back();
    index_.insert(h.idHash, slot);
    raise(clock_, dev(h), h.counter);
    noteOwnWatch(h);
    return slot;
}

void Ledger::noteOwnWatch(const Held& h) {
    const LedgerOp& op = h.op;
    if (op.op != LedgerOpKind::watch || !op.channel || !op.key || !op.day || !op.seconds) return;
    if (dev(h) != deviceKey_) return;
    auto& days = ownWatch_[watchKey(*op.channel, *op.key)];
    auto [it, fresh] = days.try_emplace(*op.day, *op.seconds);
    if (!fresh) it->second = std::max(it->second, *op.seconds);
}

void Ledger::reindex() {
    index_.clear();
    index_.reserve(held_.size());
    ownWatch_.clear();
    for (std::uint32_t i = 0; i < held_.size(); ++i) {
        index_.insert(held_[i].idHash, i);
        noteOwnWatch(held_[i]);
    }
}

void Ledger::rollback(const Savepoint& point) {
    if (point.held >= held_.size() && point.devices >= devices_.size()) {
        clock_ = point.clock;
        compactedThrough_ = point.compactedThrough;
        return;
    }
    const auto kept = static_cast<std::uint32_t>(point.held);
    std::erase_if(order_, [kept](std::uint32_t slot) { return slot >= kept; });
    held_.truncate(point.held);
    for (std::size_t i = point.devices; i < devices_.size(); ++i) deviceIndex_.erase(devices_[i]);
    devices_.resize(point.devices);
    clock_ = point.clock;
    compactedThrough_ = point.compactedThrough;
    reindex();
}

void Ledger::sortNewcomers(std::vector<std::uint32_t> slots) {
    if (slots.empty()) return;
    auto earlier = [this](std::uint32_t a, std::uint32_t b) { return before(a, b); };
    // Newcomers from a canonical document arrive in ledger order already.
    if (!std::is_sorted(slots.begin(), slots.end(), earlier)) std::sort(slots.begin(), slots.end(), earlier);
    if (order_.empty() || before(order_.back(), slots.front())) {
        order_.insert(order_.end(), slots.begin(), slots.end());
        return;
    }
    std::vector<std::uint32_t> merged;
    merged.reserve(order_.size() + slots.size());
    std::merge(order_.begin(), order_.end(), slots.begin(), slots.end(), std::back_inserter(merged),
               [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    order_ = std::move(merged);
}

std::vector<LedgerOp> Ledger::ops() const {
    std::vector<LedgerOp> out;
    out.reserve(order_.size());
    for (auto slot : order_) out.push_back(held_[slot].op);
    return out;
}

std::uint32_t Ledger::find(std::string_view id) const {
    std::string normal;
    id = idKey(id, normal);
    return index_.find(hashText(id), [&](std::uint32_t slot) { return held_[slot].id() == id; });
}

bool Ledger::contains(std::string_view id) const { return find(id) != SlotTable::kNone; }

LedgerDocument Ledger::document() const {
    return LedgerDocument(ops(), {clock_.begin(), clock_.end()}, {compactedThrough_.begin(), compactedThrough_.end()});
}

std::string Ledger::canonicalJSON() const {
    LedgerDocument frame({}, {clock_.begin(), clock_.end()}, {compactedThrough_.begin(), compactedThrough_.end()});
    return frame.canonicalJSONWith(order_.size(), [this](const std::function<void(const LedgerOp&)>& emit) {
        for (auto slot : order_) emit(held_[slot].op);
    });
}

bool Ledger::apply(const LedgerOp& op) {
    op.validate();
    if (contains(op.id)) return false;
    std::uint32_t slot = hold(op);
    if (order_.empty() || before(order_.back(), slot)) {
        order_.push_back(slot);
    } else {
        auto at = std::upper_bound(order_.begin(), order_.end(), slot,
                                   [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
        order_.insert(at, slot);
    }
    return true;
}

std::size_t Ledger::merge(const LedgerDocument& document) {
    // The check hands over every id's hash, so that the index can be
    // prefetched a few ids ahead of each search and insertion.
    const std::vector<std::uint64_t> hashes = document.validatedIDHashes();
    // First the ops this copy lacks (a valid document holds each id once), so
    // that the op list and the index grow once, before the first is added.
    const auto& ops = document.ops;
    std::string normal;
    constexpr std::size_t ahead = SlotTable::kPrefetchAhead;
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t i = 0; i < ops.size(); ++i) {
        if (i + ahead < ops.size()) index_.prefetch(hashes[i + ahead]);
        std::string_view id = idKey(ops[i].id, normal);
        if (index_.find(hashes[i], [&](std::uint32_t slot) { return held_[slot].id() == id; }) == SlotTable::kNone)
            fresh.push_back(i);
    }
    held_.reserve(held_.size() + fresh.size());
    index_.reserve(held_.size() + fresh.size());
    std::vector<std::uint32_t> added;
    added.reserve(fresh.size());
    for (std::size_t k = 0; k < fresh.size(); ++k) {
        if (k + ahead < fresh.size()) index_.prefetch(hashes[fresh[k + ahead]]);
        added.push_back(hold(ops[fresh[k]]));
    }
    std::size_t count = added.size();
    sortNewcomers(std::move(added));
    for (const auto& [device, mark] : document.compactedThrough) {
        raise(compactedThrough_, device, mark);
        // A mark covers counters the device has used, even when their ops were
        // compacted away everywhere; the clock keeps ahead of it so that this
        // copy never mints one of those ids again and its own document keeps
        // every mark below a clock entry.
        raise(clock_, device, mark);
    }
    return count;
}

std::size_t Ledger::merge(std::string_view data) { return merge(LedgerDocument::decode(data)); }

LedgerOp Ledger::nextOp(LedgerOpKind kind, std::int64_t at, LedgerOpFields fields) {
    auto it = clock_.find(deviceKey_);
    std::int64_t current = it == clock_.end() ? 0 : it->second;
    for (;;) {
        if (current >= kMax - 1)
            throw LedgerError::corrupt("clock for " + deviceID_ + " has no counter left");
        std::string id = deviceID_ + "-" + std::to_string(current + 1);
        // Never hand back an op this ledger does not hold: skip an id that some
        // other op holds already.
        if (contains(id)) {
            ++current;
            continue;
        }
        LedgerOp op = LedgerOp::make(std::move(id), deviceID_, at, kind, std::move(fields));
        apply(op);
        return op;
    }
}

std::string Ledger::watchKey(std::string_view channel, std::string_view title) {
    std::string key;
    key.reserve(channel.size() + 1 + title.size());
    key.append(channel);
    key += '|';
    key.append(title);
    return key;
}

Ledger::DeviceTotals Ledger::deviceTotals() const {
    DeviceTotals totals;
    for (const auto& h : held_) {
        const LedgerOp& op = h.op;
        if (op.op != LedgerOpKind::watch || !op.channel || !op.key || !op.day || !op.seconds) continue;
        auto& entry = totals[std::string(dev(h))][watchKey(*op.channel, *op.key)][*op.day];
        entry = std::max(entry, *op.seconds);
    }
    return totals;
}

std::int64_t Ledger::ownTotal(std::string_view key, std::string_view day) const {
    auto days = ownWatch_.find(key);
    if (days == ownWatch_.end()) return 0;
    auto total = days->second.find(day);
    return total == days->second.end() ? 0 : std::max<std::int64_t>(0, total->second);
}

LedgerOp Ledger::noteWatch(std::string_view channel, std::string_view title, std::string_view day,
                           std::int64_t addingSeconds, std::int64_t at) {
    std::string key = watchKey(channel, title);
    std::int64_t previous = ownTotal(key, day);
    if (addingSeconds > 0 && previous > kMax - addingSeconds) {
        auto it = clock_.find(deviceKey_);
        std::int64_t next = it == clock_.end() ? 1 : it->second + 1;
        throw LedgerError::malformedOp(deviceID_ + "-" + std::to_string(next),
                                       "watch total would pass " + std::to_string(kMax) + " seconds");
    }
    LedgerOpFields fields;
    fields.channel = std::string(channel);
    fields.key = std::string(title);
    fields.day = std::string(day);
    fields.seconds = previous + addingSeconds;
    return nextOp(LedgerOpKind::watch, at, std::move(fields));
}

}  // namespace orlen
