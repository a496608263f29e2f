/*
 * Compiles a HID report descriptor into a table of input fields, then compares incoming reports
 * with remembered values to yield changes. parse() walks the descriptor's items, gathering global
 * and local state until an input item turns it into a field at the next free bit of its report. It
 * also prepares one state slot for each field, in the same order, and decode() relies on that
 * pairing. decode() updates the state as it goes, so reports must be passed in the order they were
 * read. Malformed descriptors and reports come back as error text, not as exceptions.
 */
#include "Platform/HidReportDecoder.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace orlen {

namespace {

// Messages longer than 255 characters are cut to fit the buffer.
[[gnu::format(printf, 1, 2)]] std::string text(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Values that stay in force from one main item to the next. Push and pop save and restore them as
// a whole, the report id included.
struct Globals {
    std::uint32_t usagePage = 0;
    std::int64_t logicalMin = 0;
    std::int64_t logicalMax = 0;
    std::uint32_t logicalMaxUnsigned = 0;  // the same bytes read without a sign
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// One usage item, or a minimum/maximum pair, before the page is settled: an
// item of four bytes carries its own page (an extended usage).
struct LocalUsage {
    // A single usage is stored as a range of one, with `first` equal to `last`.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool extended = false;
};

// Item data is little-endian: the bytes 34 12 give 0x1234. No data gives 0.
std::uint32_t unsignedData(std::span<const std::uint8_t> data) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < data.size(); ++i) v |= std::uint32_t(data[i]) << (8 * i);
    return v;
}

// The sign bit depends on the item's size: FF is -1 in one byte, while FF 00 is 255 in two.
std::int64_t signedData(std::span<const std::uint8_t> data) {
    const std::uint32_t v = unsignedData(data);
    switch (data.size()) {
    case 1: return std::int8_t(v);
    case 2: return std::int16_t(v);
    case 4: return std::int32_t(v);
    default: return 0;
    }
}

// Joins page and usage into one number: usage 0xE9 on page 0x0C becomes 0x000C00E9. An extended
// value already holds its page in the upper half.
std::uint32_t fullUsage(std::uint32_t value, bool extended, std::uint32_t page) {
    return extended ? value : (page << 16) | (value & 0xFFFF);
}

}  // namespace

HidReportDecoder::Parsed HidReportDecoder::parse(std::span<const std::uint8_t> d) {
    HidReportDecoder out;
    Globals g;
    std::vector<Globals> stack;
    std::vector<LocalUsage> locals;
    // The last usage minimum, until its maximum or the next main item.
    bool hasPendingMin = false;
    std::uint32_t pendingMin = 0;
    bool pendingMinExtended = false;
    std::size_t collections = 0;
    std::map<std::uint8_t, std::uint32_t> outputBits;  // kept apart: input lengths only
    auto fail = [](std::string why) { return Parsed{std::nullopt, std::move(why)}; };

    std::size_t pos = 0;
    while (pos < d.size()) {
        const std::uint8_t prefix = d[pos];
        if (prefix == 0xFE) {  // long item: skipped whole
            // A long item is the prefix, a length byte, a tag byte and then the data, so a length
            // of 5 moves `pos` on by 8.
            if (pos + 2 >= d.size()) return fail(text("long item cut short at byte %zu", pos));
            const std::size_t len = d[pos + 1];
            if (pos + 3 + len > d.size()) return fail(text("long item cut short at byte %zu", pos));
            pos += 3 + len;
            continue;
        }
        // The prefix packs size, type and tag. 0x85 has size 1, type 1 and tag 8, a report id with
        // one byte of data; a size code of 3 stands for four bytes.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        // Checked before the subspan, which must not reach past the end of the descriptor.
        if (pos + 1 + size > d.size()) return fail(text("item 0x%02x cut short at byte %zu", unsigned(prefix), pos));
        const auto data = d.subspan(pos + 1, size);
        pos += 1 + size;

        if (type == 1) {  // global
            switch (tag) {
            case 0x0: g.usagePage = unsignedData(data) & 0xFFFF; break;
            case 0x1: g.logicalMin = signedData(data); break;
            case 0x2:
                g.logicalMax = signedData(data);
                // Both readings are kept because the right one depends on the minimum in force
                // when the input item comes.
                g.logicalMaxUnsigned = unsignedData(data);
                break;
            case 0x7:
                g.reportSize = unsignedData(data);
                if (g.reportSize > maxReportSize)
                    return fail(text("report size %u is over %u bits", g.reportSize, maxReportSize));
                break;
            case 0x8: {
                const std::uint32_t id = unsignedData(data);
                // Id 0 stays free as the key for devices that do not number their reports.
                if (id == 0 || id > 255) return fail(text("report id %u is outside 1...255", id));
                g.reportId = std::uint8_t(id);
                out.usesIds_ = true;
                break;
            }
            case 0x9:
                g.reportCount = unsignedData(data);
                if (g.reportCount > maxReportCount)
                    return fail(text("report count %u is over %u", g.reportCount, maxReportCount));
                break;
            case 0xA:
                if (stack.size() >= maxStackDepth)
                    return fail(text("push nested deeper than %zu", maxStackDepth));
                // The limit stops a descriptor made of pushes from growing the stack without
                // bound.
                stack.push_back(g);
                break;
            case 0xB:
                if (stack.empty()) return fail("pop without a push");
                g = stack.back();
                stack.pop_back();
                break;
            default: break;  // physical range, units: not needed for values
            }
        } else if (type == 2) {  // local
            const std::uint32_t v = unsignedData(data);
            const bool extended = size == 4;
            switch (tag) {
            case 0x0:
                if (locals.size() >= maxUsages) return fail(text("more than %u usages", maxUsages));
                locals.push_back({v, v, extended});
                break;
            case 0x1:
                pendingMin = v;
                hasPendingMin = true;
                pendingMinExtended = extended;
                break;
            case 0x2: {
                if (!hasPendingMin) return fail("usage maximum without a minimum");
                // A range gets its page here, when the maximum arrives, and is stored as extended;
                // a single short usage waits for the page in force at the main item.
                const std::uint32_t lo = fullUsage(pendingMin, pendingMinExtended, g.usagePage);
                const std::uint32_t hi = fullUsage(v, extended, g.usagePage);
                if (lo > hi) return fail(text("usage minimum 0x%x is above maximum 0x%x", lo, hi));
                if ((lo >> 16) != (hi >> 16)) return fail("usage range crosses usage pages");
                // Bounds the range before it is expanded into one entry per usage below.
                if (hi - lo >= maxUsages) return fail(text("usage range wider than %u", maxUsages));
                locals.push_back({lo, hi, true});
                hasPendingMin = false;
                break;
            }
            default: break;
            }
        } else if (type == 0) {  // main
            switch (tag) {
            case 0xA:
                if (++collections > maxCollectionDepth)
                    return fail(text("collections nested deeper than %zu", maxCollectionDepth));
                break;
            case 0xC:
                if (collections == 0) return fail("end of a collection that was never opened");
                --collections;
                break;
            case 0x8: {  // input
                const std::uint32_t flags = unsignedData(data);
                // Input items with the same id add to one report, even when items of other ids
                // stand between them; `report.bits` is where the next field starts.
                Report& report = out.reports_[g.reportId];
                // Multiplied in 64 bits so that a large size and count cannot wrap around and slip
                // under the limit.
                const std::uint64_t bits = std::uint64_t(g.reportSize) * g.reportCount;
                if (report.bits + bits > maxReportBits)
                    return fail(text("report %u is longer than %u bits", unsigned(g.reportId), maxReportBits));
                if (!(flags & 1) && bits > 0) {  // constant items are padding
                    Field f;
                    // Bit 1 of the flags separates variable fields, with one value per control,
                    // from arrays, whose slots hold the index of an active control.
                    f.variable = flags & 2;
                    f.bitOffset = report.bits;
                    f.size = g.reportSize;
                    f.count = g.reportCount;
                    f.logicalMin = g.logicalMin;
                    // A maximum such as 0xFF in one byte means 255 when the minimum has no sign.
                    f.logicalMax = g.logicalMin >= 0 && g.logicalMax < 0 ? g.logicalMaxUnsigned : g.logicalMax;
                    // The ranges are added up before any is expanded, so many ranges within their
                    // own limit cannot exceed it together.
                    std::uint64_t total = 0;
                    for (const auto& l : locals) total += l.last - l.first + 1;
                    if (total > maxUsages) return fail(text("more than %u usages", maxUsages));
                    for (const auto& l : locals) {
                        const std::uint32_t a = l.extended ? l.first : fullUsage(l.first, false, g.usagePage);
                        const std::uint32_t b = l.extended ? l.last : fullUsage(l.last, false, g.usagePage);
                        // Counts in 64 bits: with `b` at 0xFFFFFFFF, a 32-bit counter would wrap
                        // to 0 and never end the loop.
                        for (std::uint64_t u = a; u <= b; ++u) f.usages.push_back(std::uint32_t(u));
                    }
                    report.fields.push_back(std::move(f));
                }
                // Padding moves the offset too, or the fields after it would be read from the
                // wrong bits. The limit check above keeps the sum within 32 bits.
                report.bits += std::uint32_t(bits);
                break;
            }
            // Output and feature items add no fields; their lengths are summed per id just to hold
            // them to the same limit.
            case 0x9:
            case 0xB: {
                const std::uint64_t bits = std::uint64_t(g.reportSize) * g.reportCount;
                if (outputBits[g.reportId] + bits > maxReportBits)
                    return fail(text("report %u is longer than %u bits", unsigned(g.reportId), maxReportBits));
                outputBits[g.reportId] += std::uint32_t(bits);
                break;
            }
            default:
                // Unlike unknown global or local items, which are passed over, an unknown main
                // item refuses the whole descriptor.
                return fail(text("unknown main item 0x%02x", unsigned(prefix)));
            }
            // Usages belong to the main item that follows them, collections included, so whatever
            // kind it was they are dropped here; the globals carry on.
            locals.clear();
            hasPendingMin = false;
        }
        // type 3 (reserved) is skipped like the standard says
    }
    // A report of no bits carries nothing (and without ids would take no bytes of a read).
    std::erase_if(out.reports_, [](const auto& entry) { return entry.second.bits == 0; });
    if (out.reports_.empty()) return fail("no input report");
    // With ids in use the first byte of a report is its id, so input fields filed under 0 could
    // not be told apart in the data.
    if (out.usesIds_ && out.reports_.contains(0)) return fail("fields both before and after the first report id");
    for (const auto& [id, report] : out.reports_) {
        auto& states = out.state_[id];
        for (const auto& f : report.fields) {
            State s;
            // Variable fields begin at 0 and arrays with nothing present, so the first report
            // yields changes just for what differs from rest.
            if (f.variable) s.values.assign(f.count, 0);
            else s.present.emplace_back();
            states.push_back(std::move(s));
        }
    }
    return Parsed{std::move(out), {}};
}

std::optional<std::size_t> HidReportDecoder::length(std::uint8_t id) const {
    auto it = reports_.find(id);
    if (it == reports_.end()) return std::nullopt;
    // Rounded up to whole bytes, plus the id byte when ids are used: 12 bits take 2 bytes, or 3
    // with an id.
    return (it->second.bits + 7) / 8 + (usesIds_ ? 1 : 0);
}

namespace {

std::int64_t extract(std::span<const std::uint8_t> payload, std::uint32_t bit, std::uint32_t size, bool isSigned) {
    std::uint64_t v = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        // Bits are numbered from the lowest of each byte, so bit 10 is bit 2 of byte 1. Fields
        // need not start or end on a byte boundary.
        const std::uint32_t b = bit + i;
        if ((payload[b / 8] >> (b % 8)) & 1) v |= std::uint64_t(1) << i;
    }
    // Extends the sign: eight bits of 0xFF become -1. Size 64 is left out because it has no bits
    // to fill and a shift by 64 is undefined.
    if (isSigned && size > 0 && size < 64 && (v >> (size - 1)) & 1) v |= ~std::uint64_t(0) << size;
    return std::int64_t(v);
}

}  // namespace

HidReportDecoder::Decoded HidReportDecoder::decode(std::span<const std::uint8_t> bytes) {
    Decoded out;
    std::size_t pos = 0;
    // One read may hold several reports back to back. If a later one is unusable, the changes
    // already collected are returned along with the error.
    while (pos < bytes.size()) {
        const std::uint8_t id = usesIds_ ? bytes[pos] : 0;
        const auto len = length(id);
        if (!len) {
            out.error = text("unknown report id %u", unsigned(id));
            return out;
        }
        if (bytes.size() - pos < *len) {
            out.error = text("short report: %zu bytes of %zu for report id %u", bytes.size() - pos, *len, unsigned(id));
            return out;
        }
        const auto payload = bytes.subspan(pos + (usesIds_ ? 1 : 0), *len - (usesIds_ ? 1 : 0));
        pos += *len;
        // Neither at() can throw: length() has found the id in `reports_`, and parse() made a
        // state entry for each report kept there.
        const Report& report = reports_.at(id);
        auto& states = state_.at(id);
        for (std::size_t fi = 0; fi < report.fields.size(); ++fi) {
            const Field& f = report.fields[fi];
            State& s = states[fi];
            const bool isSigned = f.logicalMin < 0;
            if (f.variable) {
                for (std::uint32_t i = 0; i < f.count; ++i) {
                    const std::int64_t v = extract(payload, f.bitOffset + i * f.size, f.size, isSigned);
                    // A value repeated in the next report makes no change, so a held button is
                    // reported once.
                    if (v == s.values[i]) continue;
                    s.values[i] = v;
                    if (f.usages.empty()) continue;
                    // When there are fewer usages than values, the last usage covers the rest:
                    // with 2 usages and 4 values, values 1 to 3 share the second.
                    const std::uint32_t u = f.usages[std::min<std::size_t>(i, f.usages.size() - 1)];
                    out.changes.push_back({u >> 16, u & 0xFFFF, v});
                }
            } else {
                std::set<std::uint32_t> now;
                for (std::uint32_t i = 0; i < f.count; ++i) {
                    const std::int64_t v = extract(payload, f.bitOffset + i * f.size, f.size, isSigned);
                    if (v < f.logicalMin || v > f.logicalMax) continue;  // empty slot
                    // Array values count from the logical minimum: with a minimum of 1, the value
                    // 3 picks index 2, the third usage. Values beyond the usage list are ignored.
                    const std::int64_t index = v - f.logicalMin;
                    if (index < 0 || std::uint64_t(index) >= f.usages.size()) continue;
                    const std::uint32_t u = f.usages[std::size_t(index)];
                    if ((u & 0xFFFF) != 0) now.insert(u);  // usage 0 means no control
                }
                auto& before = s.present[0];
                // An array names just the controls now active, so a release is found by absence
                // from the new set. Releases are listed before presses, and a control seen in two
                // slots counts once.
                for (std::uint32_t u : before)
                    if (!now.contains(u)) out.changes.push_back({u >> 16, u & 0xFFFF, 0});
                for (std::uint32_t u : now)
                    if (!before.contains(u)) out.changes.push_back({u >> 16, u & 0xFFFF, 1});
                before = std::move(now);
            }
        }
    }
    return out;
}

}  // namespace orlen
