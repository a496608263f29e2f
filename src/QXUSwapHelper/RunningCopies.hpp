#pragma once
// The checks for running copies: has a given process ended (`waitGone`), and
// does any process run from a given install folder (`runningScan`). Both are
// cautious: a process that cannot be ruled out counts as still there, or as
// running from the folder, and the answer says why in one sentence.
//
// A process's program file (/proc/<pid>/exe) is the main evidence. When it
// cannot be read (the file was deleted or replaced, which is what an update
// does to an old copy), the scan samples again for a short while and then
// falls back to the kernel's short name of the process (15 bytes), compared
// with the names of every program file the install folder holds.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QXUSwap/ProcStart.hpp"

namespace qx {

class SwapRun;

// One reason why a process counts as running from an install folder.
struct RunMatch {
    enum class Kind { list, path, unreadable, unnamed, unlistable, named };
    Kind kind = Kind::list;
    // list: why the process list cannot be trusted; path: the program's
    // path; unlistable: the install folder's path.
    std::string text;
    std::int32_t pid = 0;
    std::string kernelName;  // unlistable, named: bytes
    std::optional<ProcStart> start;  // named
    // named: the process started strictly before this helper did.
    bool beforeRun = false;

    static RunMatch listed(std::string why);
    static RunMatch atPath(std::int32_t pid, std::string path);
    // unreadable or unnamed
    static RunMatch of(Kind kind, std::int32_t pid);
    static RunMatch unlistableAt(std::int32_t pid, std::string name, std::string bundle);
    static RunMatch namedAs(std::int32_t pid, std::string name, std::optional<ProcStart> start, bool beforeRun);

    std::string why() const;
    // The sentence of a check: for `list`, the text + ", so a process that "
    // + verb + " " + path + " cannot be ruled out"; otherwise "a process " +
    // verb + " " + path + " (" + why + ")".
    std::string line(const std::string& verb, const std::string& path) const;

    bool operator==(const RunMatch&) const = default;
};

// The sentence of the final scan before a move; `extraPass`: found on the
// one more scan a holder of the shared installation lock asks for.
std::string startedLine(const RunMatch& match, const std::string& bundle, bool extraPass);

// Whether process `pid` has ended (or was never there); false when it still
// runs once `seconds` have passed (0 or less: no limit). `start`: its start
// time when the caller knows it; another process under the same pid has ended it.
bool waitGone(SwapRun& run, std::int32_t pid, std::optional<ProcStart> start, double seconds);

// The kernel's short name of `pid` (bytes); nullopt when it cannot be read or is empty.
std::optional<std::string> kernelName(const SwapRun& run, std::int32_t pid);
// The form names are compared in: the first 15 bytes (what the kernel keeps),
// ASCII letters lower-cased, every other byte kept.
std::string kernelForm(const std::string& name);
// The name forms of every program file of the install folder `bundle` (in
// bin, and anywhere below libexec), each as stored, composed (NFC) and
// decomposed (NFD): empty when `bundle` is not a real folder, nullopt when a
// folder of them cannot be listed.
std::optional<std::set<std::string>> kernelNames(const std::string& bundle);

// Whether the /proc mounted at /proc, as the mount table text `mountInfo`
// describes it, hides other accounts' processes (hidepid, subset=pid).
bool procHidesOthers(const std::string& mountInfo);
// Whether another account may reach `path`: no folder on the way (the path
// itself included) is this account's without a group or other search bit.
bool reachableByOthers(const std::string& path);

// Every reason a process counts as running from `bundle`; empty when none
// does. `extraNames`: further name forms to take as the folder's own
// (nullopt: they could not be listed, so names are unknown).
std::vector<RunMatch> runningScan(SwapRun& run, const std::string& bundle,
                                  const std::optional<std::set<std::string>>& extraNames);
bool runningFrom(SwapRun& run, const std::string& bundle);
std::optional<std::string> runningFromWhy(SwapRun& run, const std::string& bundle);

}  // namespace qx
