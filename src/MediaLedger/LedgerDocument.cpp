#include "MediaLedger/LedgerDocument.hpp"

#include <algorithm>
#include <deque>
#include <numeric>

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/LedgerError.hpp"
#include "MediaLedger/SlotTable.hpp"

namespace orlen {
namespace {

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

}  // namespace

void LedgerDocument::validate() const {
    if (format != kFormat) throw LedgerError::unknownFormat(format);
    // Ids are compared by their NFC forms; ASCII ids are their own.
    SlotTable seen;
    seen.reserve(ops.size());
    std::deque<std::string> normalised;
    std::vector<std::string_view> keys(ops.size());
    for (std::uint32_t i = 0; i < ops.size(); ++i) {
        const LedgerOp& op = ops[i];
        op.validate();
        std::string_view id = op.id;
        if (!unicode::isASCII(id)) id = normalised.emplace_back(unicode::nfc(id));
        keys[i] = id;
        bool inserted;
        seen.findOrInsert(hashText(id), i, [&](std::uint32_t j) { return keys[j] == id; }, inserted);
        if (!inserted) throw LedgerError::duplicateOpID(op.id);
    }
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
        std::vector<LedgerOrderKey> keys;
        keys.reserve(ops.size());
        for (const auto& op : ops) keys.emplace_back(op);
        std::vector<std::uint32_t> order(ops.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return LedgerOrderKey::before(ops[a], keys[a], ops[b], keys[b]);
        });
        bool first = true;
        for (auto i : order) {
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

std::string LedgerDocument::canonicalJSON() const {
    std::string out;
    out.reserve(64 + ops.size() * 160);
    JsonTextWriter w(out);
    write(w, true);
    return out;
}

}  // namespace orlen
