#pragma once
// Reads a HID report descriptor (as the kernel shows it in sysfs
// "report_descriptor") and turns the input reports of that device into
// element changes: (usage page, usage, value) whenever a field changes.
//
// A variable field reports its value when it differs from the last one seen
// (every field starts at 0). An array field reports 1 for a usage that
// appears in it and 0 for a usage that leaves it. One read may hold several
// reports back to back; it is split by the lengths the descriptor declares.
//
// Descriptors come from devices, so a parse refuses anything outside sane
// bounds (nesting, counts, sizes) with one line saying why, and the device is
// then left alone.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace orlen {

class HidReportDecoder {
public:
    struct Change {
        std::uint32_t page = 0;
        std::uint32_t usage = 0;
        std::int64_t value = 0;
        bool operator==(const Change&) const = default;
    };

    struct Field {
        bool variable = true;
        std::uint32_t bitOffset = 0;   // from the first bit after the report id
        std::uint32_t size = 0;        // bits per value
        std::uint32_t count = 0;       // values
        std::int64_t logicalMin = 0;
        std::int64_t logicalMax = 0;
        // Full usages (page << 16 | usage). A variable field's value i takes
        // usage i (the last one repeats); an array value v names usage v - logicalMin.
        std::vector<std::uint32_t> usages;
    };

    struct Report {
        std::uint32_t bits = 0;  // payload bits, without the id byte
        std::vector<Field> fields;
    };

    struct Parsed;
    // The descriptor's input reports, or the reason it was refused.
    static Parsed parse(std::span<const std::uint8_t> descriptor);

    struct Decoded {
        std::vector<Change> changes;
        // Set when part of the read could not be used (short report, unknown
        // id); the changes of the reports before it are still given.
        std::optional<std::string> error;
    };
    // One read from the device node.
    Decoded decode(std::span<const std::uint8_t> bytes);

    bool usesReportIds() const { return usesIds_; }
    // Report id (0 without ids) to its input report.
    const std::map<std::uint8_t, Report>& reports() const { return reports_; }
    // Bytes one report of `id` takes in a read, id byte included.
    std::optional<std::size_t> length(std::uint8_t id) const;

    // Bounds a descriptor must keep.
    static constexpr std::size_t maxStackDepth = 8;        // push without pop
    static constexpr std::size_t maxCollectionDepth = 32;
    static constexpr std::uint32_t maxReportCount = 1024;  // values in one field
    static constexpr std::uint32_t maxReportSize = 32;     // bits in one value
    static constexpr std::uint32_t maxUsages = 4096;       // usages before one main item
    static constexpr std::uint32_t maxReportBits = 8 * 1024 * 8;

private:
    struct State {
        std::vector<std::int64_t> values;             // variable fields: last value
        std::vector<std::set<std::uint32_t>> present;  // array fields: usages now in it
    };
    bool usesIds_ = false;
    std::map<std::uint8_t, Report> reports_;
    std::map<std::uint8_t, std::vector<State>> state_;
};

struct HidReportDecoder::Parsed {
    std::optional<HidReportDecoder> decoder;
    std::string error;  // empty when parsed
};

}  // namespace orlen
