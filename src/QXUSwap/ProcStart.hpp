#pragma once
// When a process started, read from the kernel's process record, so a process
// can be told apart from a later one that reuses its pid. Counted from boot
// (a value that never moves), as seconds and microseconds.
#include <cstdint>
#include <optional>
#include <string>

namespace qx {

struct ProcStart {
    uint64_t sec = 0;
    uint64_t usec = 0;

    // The start of process `pid`; nullopt when it does not exist or its record
    // cannot be read.
    static std::optional<ProcStart> of(int pid);
    // Splits at "." dropping empty parts; exactly two decimal parts read,
    // each with an optional "+".
    static std::optional<ProcStart> parse(const std::string& text);
    // sec + "." + usec, both plain decimal (no zero padding).
    std::string description() const;

    // The start of the process whose /proc/<pid>/stat text this is.
    static std::optional<ProcStart> ofStatText(const std::string& statText);
    // The start-time field (clock ticks since boot) of a /proc/<pid>/stat text.
    static std::optional<uint64_t> startTicks(const std::string& statText);

    bool operator==(const ProcStart&) const = default;
};

}  // namespace qx
