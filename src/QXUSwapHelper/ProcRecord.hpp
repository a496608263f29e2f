#pragma once
// What the kernel's record says of a process: whether it exists, whether it
// is ending (a zombie, or exiting), and when it started.
#include <cstdint>
#include <optional>
#include <string>

#include "QXUSwap/ProcStart.hpp"

namespace qx {

struct ProcRecord {
    bool exists = false;
    bool zombie = false;
    ProcStart start;
    bool operator==(const ProcRecord&) const = default;

    // The record a /proc/<pid>/stat text gives: the fields after the last
    // ")" (the command name may hold blanks and parentheses); a zombie is in
    // state Z or X, or has the kernel's exiting flag (0x4). nullopt when the
    // text is not such a record.
    static std::optional<ProcRecord> ofStatText(const std::string& statText);
};

class SwapRun;

// The record of process `pid`: nullopt when it cannot be read (or the hooks
// say so); a process that does not exist reads as (false, false, 0.0).
std::optional<ProcRecord> procRecord(std::int32_t pid, const SwapRun& run);

}  // namespace qx
