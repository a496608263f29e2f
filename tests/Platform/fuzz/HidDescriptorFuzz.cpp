// libFuzzer target: a HID report descriptor and the reads that follow it, from
// arbitrary bytes. The first byte gives the descriptor's length (times 2), the
// rest after it is cut into reads of up to 16 bytes. Anything may be refused,
// nothing may crash, and what is accepted keeps the decoder's promises: every
// field fits its report, and a change carries a 16-bit page and usage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/HidReportDecoder.hpp"

using namespace orlen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t descLen = std::min<std::size_t>(size - 1, std::size_t(data[0]) * 2);
    const std::span<const std::uint8_t> all(data + 1, size - 1);
    auto parsed = HidReportDecoder::parse(all.first(descLen));
    if (!parsed.decoder) {
        if (parsed.error.empty()) __builtin_trap();
        return 0;
    }
    if (!parsed.error.empty()) __builtin_trap();
    auto& d = *parsed.decoder;
    for (const auto& [id, report] : d.reports()) {
        if (d.usesReportIds() != (id != 0)) __builtin_trap();
        for (const auto& f : report.fields)
            if (std::uint64_t(f.bitOffset) + std::uint64_t(f.size) * f.count > report.bits) __builtin_trap();
    }
    auto rest = all.subspan(descLen);
    while (!rest.empty()) {
        const std::size_t n = std::min<std::size_t>(rest.size(), 16);
        const auto out = d.decode(rest.first(n));
        for (const auto& c : out.changes)
            if (c.page > 0xFFFF || c.usage > 0xFFFF) __builtin_trap();
        rest = rest.subspan(n);
    }
    return 0;
}
