#include "MediaLedger/LedgerDocument.hpp"

#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_map>

#include "MediaLedger/IdLookahead.hpp"
#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/LedgerError.hpp"
#include "MediaLedger/SlotTable.hpp"

namespace orlen {
namespace {

// Room reserved per operation for the canonical text: a watch tick takes about
// 170 bytes, and a reserve that falls short doubles the whole text and copies
// it once more at the end, where a large ledger pays most.
constexpr std::size_t kBytesPerOp = 200;

std::map<std::string, std::int64_t> readCounterMap(JsonCursor& c) {
    std::map<std::string, std::int64_t> out;
    c.beginObject();
    bool first = true;
    std::string_view key;
    while (c.nextKey(first, key)) {
        std::string name(key);
        out[std::move(name)] = c.readInt();
    }
    return out;
}

void writeCounterMap(JsonTextWriter& w, const std::map<std::string, std::int64_t>& map) {
    w.raw('{');
    bool first = true;
    for (const auto& [device, value] : map) {
        w.separator(first);
        w.key(device);
        w.integer(value);
    }
    w.raw('}');
}

// The positions of `ops` in ledger order (equal ops keep their places). A
// ledger's own document is in that order already, which one pass confirms;
// otherwise small keys are sorted (device ids ranked once), so the sort never
// reaches into the ops themselves, which for large documents lie far apart.
std::vector<std::uint32_t> ledgerOrder(const std::vector<LedgerOp>& ops) {
    std::vector<std::uint32_t> order(ops.size());
    std::iota(order.begin(), order.end(), 0u);
    bool sorted = true;
    for (std::size_t i = 1; i < ops.size() && sorted; ++i) sorted = !LedgerOp::ordered(ops[i], ops[i - 1]);
    if (sorted) return order;

    // Device ranks by the bytes of their NFC forms.
    std::deque<std::string> normalised;
    std::unordered_map<std::string_view, std::uint32_t> rankOf;
    std::vector<std::string_view> devices;
    std::vector<std::uint32_t> deviceOf(ops.size());
    std::vector<std::string_view> idKey(ops.size());
    for (std::uint32_t i = 0; i < ops.size(); ++i) {
        std::string_view dev = ops[i].dev, id = ops[i].id;
        if (!unicode::isASCII(dev)) dev = normalised.emplace_back(unicode::nfc(dev));
        if (!unicode::isASCII(id)) id = normalised.emplace_back(unicode::nfc(id));
        idKey[i] = id;
        auto [it, added] = rankOf.try_emplace(dev, static_cast<std::uint32_t>(devices.size()));
        if (added) devices.push_back(dev);
        deviceOf[i] = it->second;
    }
    std::vector<std::uint32_t> byName(devices.size());
    std::iota(byName.begin(), byName.end(), 0u);
    std::sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return devices[a] < devices[b]; });
    std::vector<std::uint32_t> rank(devices.size());
    for (std::uint32_t r = 0; r < byName.size(); ++r) rank[byName[r]] = r;

    struct Key {
        std::int64_t at;
        std::int64_t counter;
        std::uint32_t device;
        std::uint32_t index;
    };
    std::vector<Key> keys(ops.size());
    for (std::uint32_t i = 0; i < ops.size(); ++i) keys[i] = {ops[i].at, ops[i].counter(), rank[deviceOf[i]], i};
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.at != b.at) return a.at < b.at;
        if (a.device != b.device) return a.device < b.device;
        if (a.counter != b.counter) return a.counter < b.counter;
        if (int ids = idKey[a.index].compare(idKey[b.index]); ids != 0) return ids < 0;
        return a.index < b.index;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

}  // namespace

void LedgerDocument::validateFormat() const {
    if (format != kFormat) throw LedgerError::unknownFormat(format);
}

void LedgerDocument::validateCounters() const {
    for (const auto& [device, value] : clock)
        if (value < 0) throw LedgerError::corrupt("clock for " + device + " is negative");
    for (const auto& [device, mark] : compactedThrough) {
        if (mark < 0) throw LedgerError::corrupt("compactedThrough for " + device + " is negative");
        auto it = clock.find(device);
        if (it == clock.end()) throw LedgerError::corrupt("compactedThrough names " + device + ", which has no clock");
        if (mark > it->second)
            throw LedgerError::corrupt("compactedThrough for " + device + " (" + std::to_string(mark) +
                                       ") exceeds its clock (" + std::to_string(it->second) + ")");
    }
}

void LedgerDocument::validate() const {
    validateFormat();
    // Ids are compared by their NFC forms; ASCII ids are their own, so only
    // the others (`unusual`, by op index, ascending) keep a normalised copy,
    // and a repeated id is checked against the op itself. The table holds op
    // indices only, and the hashes come from a small ring a few ops ahead
    // (IdLookahead), not from a list of every op's hash.
    SlotTable seen;
    seen.reserve(ops.size());
    std::vector<std::uint32_t> unusual;
    std::deque<std::string> normalised;  // of unusual[k], once its op passed its check
    auto keyOf = [&](std::uint32_t j) -> std::string_view {
        if (!unusual.empty() && j <= unusual.back()) {
            auto at = std::lower_bound(unusual.begin(), unusual.end(), j);
            if (*at == j) return normalised[static_cast<std::size_t>(at - unusual.begin())];
        }
        return ops[j].id;
    };
    IdLookahead ahead(ops, seen);
    for (std::uint32_t i = 0; i < ops.size(); ++i) {
        const IdLookahead::Id next = ahead.next(i);
        const LedgerOp& op = ops[i];
        op.validate();
        std::string_view id = op.id;
        std::uint64_t hash = next.hash;
        if (!next.ascii) {
            id = normalised.emplace_back(unicode::nfc(id));
            unusual.push_back(i);
            hash = hashText(id);
        }
        bool inserted;
        seen.findOrInsert(hash, i, [&](std::uint32_t j) { return keyOf(j) == id; }, inserted);
        if (!inserted) throw LedgerError::duplicateOpID(op.id);
    }
    validateCounters();
}

LedgerDocument LedgerDocument::read(JsonCursor& c) {
    LedgerDocument doc;
    bool hasFormat = false, hasOps = false, hasClock = false, hasMarks = false;
    c.beginObject();
    bool first = true;
    std::string_view key;
    while (c.nextKey(first, key)) {
        if (key == "format") {
            c.pushKey("format");
            doc.format = c.readString();
            hasFormat = true;
        } else if (key == "ops") {
            c.pushKey("ops");
            doc.ops.clear();
            // Every op is an object: reserve once instead of growing (and
            // moving every op) again and again.
            doc.ops.reserve(c.countAhead('{'));
            c.beginArray();
            bool firstOp = true;
            c.pushIndex(0);
            while (c.nextElement(firstOp)) {
                c.setIndex(static_cast<std::int64_t>(doc.ops.size()));
                LedgerOp::readInto(c, doc.ops.emplace_back());
            }
            c.pop();
            hasOps = true;
        } else if (key == "clock") {
            c.pushKey("clock");
            doc.clock = readCounterMap(c);
            hasClock = true;
        } else if (key == "compactedThrough") {
            c.pushKey("compactedThrough");
            doc.compactedThrough = readCounterMap(c);
            hasMarks = true;
        } else {
            c.skipValue();
            continue;
        }
        c.pop();
    }
    if (!hasFormat) c.fail("missing key \"format\"");
    if (!hasOps) c.fail("missing key \"ops\"");
    if (!hasClock) c.fail("missing key \"clock\"");
    if (!hasMarks) c.fail("missing key \"compactedThrough\"");
    return doc;
}

LedgerDocument LedgerDocument::decode(std::string_view bytes) {
    JsonCursor cursor(bytes);
    LedgerDocument doc = read(cursor);
    cursor.finish();
    doc.validate();
    return doc;
}

void LedgerDocument::write(JsonTextWriter& w, bool sortOps) const {
    w.raw("{\"clock\":");
    writeCounterMap(w, clock);
    w.raw(",\"compactedThrough\":");
    writeCounterMap(w, compactedThrough);
    w.raw(",\"format\":");
    w.string(format);
    w.raw(",\"ops\":[");
    if (sortOps) {
        bool first = true;
        for (auto i : ledgerOrder(ops)) {
            w.separator(first);
            ops[i].write(w);
        }
    } else {
        bool first = true;
        for (const auto& op : ops) {
            w.separator(first);
            op.write(w);
        }
    }
    w.raw("]}");
}

std::string LedgerDocument::canonicalJSONWith(std::size_t count, const OpSource& each) const {
    std::string out;
    out.reserve(64 + count * kBytesPerOp);
    JsonTextWriter w(out);
    w.raw("{\"clock\":");
    writeCounterMap(w, clock);
    w.raw(",\"compactedThrough\":");
    writeCounterMap(w, compactedThrough);
    w.raw(",\"format\":");
    w.string(format);
    w.raw(",\"ops\":[");
    bool first = true;
    each([&](const LedgerOp& op) {
        w.separator(first);
        op.write(w);
    });
    w.raw("]}");
    return out;
}

std::string LedgerDocument::canonicalJSON() const {
    std::string out;
    out.reserve(64 + ops.size() * kBytesPerOp);
    JsonTextWriter w(out);
    write(w, true);
    return out;
}

}  // namespace orlen
