#include "QXUSwap/ProcStart.hpp"

#include <charconv>
#include <sstream>
#include <vector>

#include "Platform/ProcStatus.hpp"
#include "Platform/Sysinfo.hpp"

namespace qx {

namespace {
std::optional<uint64_t> decimal(const std::string& s) {
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}
}  // namespace

std::optional<uint64_t> ProcStart::startTicks(const std::string& statText) {
    // "pid (comm) state ppid ..."; comm may hold blanks and parentheses, so
    // the fields are counted from the last ")". The start time is field 22.
    auto close = statText.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(statText.substr(close + 1));
    std::string field;
    for (int index = 3; rest >> field; ++index)
        if (index == 22) return decimal(field);
    return std::nullopt;
}

std::optional<ProcStart> ProcStart::of(int pid) {
    auto text = orlen::ProcStatus::statLine(pid);
    if (!text) return std::nullopt;
    return ofStatText(*text);
}

std::optional<ProcStart> ProcStart::ofStatText(const std::string& statText) {
    auto ticks = startTicks(statText);
    auto hz = orlen::Sysinfo::clockTicksPerSecond();
    if (!ticks || !hz) return std::nullopt;
    uint64_t perSecond = *hz;
    return ProcStart{*ticks / perSecond, (*ticks % perSecond) * 1'000'000 / perSecond};
}

std::optional<ProcStart> ProcStart::parse(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, '.'))
        if (!part.empty()) parts.push_back(part);
    if (parts.size() != 2) return std::nullopt;
    // A part may carry a "+"; a start counted from boot is never negative,
    // so a "-" gives no value (and the caller falls back to the kernel's record).
    auto readPart = [](const std::string& p) { return decimal(p.front() == '+' ? p.substr(1) : p); };
    auto s = readPart(parts[0]);
    auto u = readPart(parts[1]);
    if (!s || !u) return std::nullopt;
    return ProcStart{*s, *u};
}

std::string ProcStart::description() const { return std::to_string(sec) + "." + std::to_string(usec); }

}  // namespace qx
