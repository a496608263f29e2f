#include "MediaLedger/Ledger.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "MediaLedger/IdLookahead.hpp"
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

// The NFC form of `id` in `buffer` and a pointer to it, or null when the id is
// ASCII (its own NFC form).
const std::string* normalisedID(std::string_view id, std::string& buffer) {
    if (unicode::isASCII(id)) return nullptr;
    buffer = nfcKey(id);
    return &buffer;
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
    raiseNormal(counters, device, value);
}

void Ledger::raiseNormal(Counters& counters, std::string_view device, std::int64_t value) {
    auto it = counters.find(device);
    if (it == counters.end()) counters.emplace(std::string(device), value);
    else if (it->second < value) it->second = value;
}

Ledger::Held Ledger::makeHeld(LedgerOp op) {
    std::string normal;
    const std::string* nfcID = normalisedID(op.id, normal);
    const std::uint64_t hash = hashText(nfcID ? std::string_view(*nfcID) : std::string_view(op.id));
    return makeHeld(std::move(op), hash, nfcID);
}

Ledger::Held Ledger::makeHeld(LedgerOp op, std::uint64_t idHash, const std::string* nfcID) {
    Held h(std::move(op));
    describe(h, idHash, nfcID);
    return h;
}

void Ledger::describe(Held& h, std::uint64_t idHash, const std::string* nfcID) {
    h.counter = h.op.counter();
    if (nfcID && *nfcID != h.op.id) h.nfcID = *nfcID;
    h.idHash = idHash;
    h.device = deviceOf(h.op.dev);
}

std::uint32_t Ledger::deviceOf(std::string_view device) {
    // Ops come in runs of one device, and a household has a handful: most
    // are the last op's device, the rest found by their bytes. Bytes equal to
    // a held NFC form are that form (NFC of NFC text is the text), so only a
    // device found neither way needs normalising.
    if (lastDevice_ < devices_.size() && devices_[lastDevice_] == device) return lastDevice_;
    auto it = deviceIndex_.find(device);
    if (it == deviceIndex_.end()) {
        std::string normal;
        std::string_view key = device;
        if (!unicode::isASCII(key)) {
            normal = nfcKey(key);
            key = normal;
        }
        it = deviceIndex_.find(key);
        if (it == deviceIndex_.end()) {
            it = deviceIndex_.emplace(std::string(key), static_cast<std::uint32_t>(devices_.size())).first;
            devices_.emplace_back(key);
        }
    }
    lastDevice_ = it->second;
    return lastDevice_;
}

// The record is made where it stays: a merge adds ops by the hundred
// thousand, and a record made first and then moved in costs three moves and
// three destructions of the op more each.
template <typename Op>
std::uint32_t Ledger::hold(Op&& op, std::uint64_t idHash, const std::string* nfcID) {
    auto slot = static_cast<std::uint32_t>(held_.size());
    Held& h = held_.emplace_back(std::forward<Op>(op));
    try {
        describe(h, idHash, nfcID);
    } catch (...) {
        held_.truncate(slot);
        throw;
    }
    index_.insert(h.idHash, slot);
    raiseNormal(clock_, dev(h), h.counter);
    noteOwnWatch(h);
    return slot;
}

std::uint32_t Ledger::hold(const LedgerOp& op) {
    std::string normal;
    const std::string* nfcID = normalisedID(op.id, normal);
    const std::uint64_t hash = hashText(nfcID ? std::string_view(*nfcID) : std::string_view(op.id));
    return hold(op, hash, nfcID);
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

void Ledger::sortNewcomers(std::uint32_t first, bool sorted) {
    const auto last = static_cast<std::uint32_t>(held_.size());
    if (first >= last) return;
    const std::size_t count = last - first;
    std::vector<std::uint32_t> unsorted;
    if (!sorted) {
        unsorted.resize(count);
        for (std::uint32_t k = 0; k < count; ++k) unsorted[k] = first + k;
        std::sort(unsorted.begin(), unsorted.end(), [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    }
    auto newcomer = [&](std::size_t k) { return sorted ? first + static_cast<std::uint32_t>(k) : unsorted[k]; };
    // Only the ops after the earliest newcomer move; a sync brings mostly
    // recent ops, so that is a short tail (none when every newcomer is later
    // than every op held).
    const auto from = static_cast<std::size_t>(
        std::upper_bound(order_.begin(), order_.end(), newcomer(0),
                         [this](std::uint32_t a, std::uint32_t b) { return before(a, b); }) -
        order_.begin());
    std::vector<std::uint32_t> tail(order_.begin() + static_cast<std::ptrdiff_t>(from), order_.end());
    order_.resize(from);
    const std::size_t needed = from + tail.size() + count;
    if (order_.capacity() < needed) order_.reserve(std::max(needed, order_.capacity() * 2));
    std::size_t t = 0, k = 0;
    while (t < tail.size() && k < count) {
        if (before(newcomer(k), tail[t])) order_.push_back(newcomer(k++));
        else order_.push_back(tail[t++]);
    }
    for (; t < tail.size(); ++t) order_.push_back(tail[t]);
    for (; k < count; ++k) order_.push_back(newcomer(k));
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

// One walk over the document checks each op, looks its id up and holds it
// when this copy lacks it: the document is not checked in a pass of its own
// first, with a table of its ids beside the ledger's. A failed check rolls
// the ops held so far back.
template <typename Take>
std::size_t Ledger::mergeOps(const LedgerDocument& document, Take&& take) {
    document.validateFormat();
    const auto& ops = document.ops;
    const Savepoint point = savepoint();
    const auto known = static_cast<std::uint32_t>(held_.size());
    // The held ops the document names, so that a second copy of an id is
    // caught (a second copy of a newcomer finds a slot from `known` on).
    std::vector<bool> named(known, false);
    held_.reserve(known + ops.size());
    // The hashes of the next ids, so that the index is prefetched a few ids
    // ahead of each search.
    IdLookahead ahead(ops, index_);
    std::string normal;
    bool inOrder = true;  // the newcomers so far, in ledger order
    try {
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const IdLookahead::Id here = ahead.next(i);
            const LedgerOp& op = ops[i];
            op.validate();
            std::string_view id = op.id;
            std::uint64_t hash = here.hash;
            if (!here.ascii) {
                normal = nfcKey(id);
                id = normal;
                hash = hashText(id);
            }
            const std::uint32_t slot =
                index_.find(hash, [&](std::uint32_t held) { return held_[held].id() == id; });
            if (slot == SlotTable::kNone) {
                // At most this op and every one after it are new: should the
                // index fill up, it grows once to hold them all.
                index_.expect(held_.size() + (ops.size() - i));
                const std::uint32_t added = hold(take(i), hash, here.ascii ? nullptr : &normal);
                // Checked while the previous newcomer is still in the cache.
                if (added > known && inOrder) inOrder = !before(added, added - 1);
                continue;
            }
            if (slot >= known || named[slot]) throw LedgerError::duplicateOpID(op.id);
            named[slot] = true;
        }
        document.validateCounters();
    } catch (...) {
        index_.expect(0);
        rollback(point);
        throw;
    }
    index_.expect(0);
    const std::size_t count = held_.size() - known;
    sortNewcomers(known, inOrder);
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

std::size_t Ledger::merge(const LedgerDocument& document) {
    return mergeOps(document, [&](std::size_t i) -> const LedgerOp& { return document.ops[i]; });
}

std::size_t Ledger::merge(LedgerDocument&& document) {
    return mergeOps(document, [&](std::size_t i) -> LedgerOp&& { return std::move(document.ops[i]); });
}

std::size_t Ledger::merge(std::string_view data) {
    // The merge checks every op as it walks them, so the bytes are only read
    // here (JsonDecodingError before any LedgerError, as decode() throws them).
    JsonCursor cursor(data);
    LedgerDocument document = LedgerDocument::read(cursor);
    cursor.finish();
    return merge(std::move(document));
}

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
