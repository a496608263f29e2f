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
    // A thread of the kernel itself (PF_KTHREAD): it runs no program file.
    bool kernelThread = false;
    bool operator==(const ProcRecord&) const = default;

    // Alive: it exists and is not ending; gone: it does not exist or is ending.
    bool alive() const { return exists && !zombie; }

    // The record a /proc/<pid>/stat text gives: the fields after the last
    // ")" (the command name may hold blanks and parentheses); a zombie is in
    // state Z or X, or has the kernel's exiting flag (0x4). nullopt when the
    // text is not such a record.
    static std::optional<ProcRecord> ofStatText(const std::string& statText);
    // The command name of a /proc/<pid>/stat text: the bytes between the
    // first "(" and the last ")"; nullopt when there are none.
    static std::optional<std::string> nameOfStatText(const std::string& statText);
};

class SwapRun;

// The record of process `pid`: nullopt when it cannot be read (or the hooks
// say so); a process that does not exist reads as (false, false, 0.0).
std::optional<ProcRecord> procRecord(std::int32_t pid, const SwapRun& run);
// The same, with the errno of a record that cannot be read in `error` (0 when
// the hooks answered).
std::optional<ProcRecord> procRecord(std::int32_t pid, const SwapRun& run, int* error);

}  // namespace qx
