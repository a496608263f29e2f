#pragma once
// The fresh-copy check, asking side: a process keeps the device access it
// started with, so whether a grant is held now is asked of a freshly started
// copy of this program ("<exe> --permission-check"), which prints its
// readings as one JSON line. The copy is looked at every 50 ms; one still
// running at the time-out is asked to end, killed a second later and reaped,
// and gives no answer. Every failure is "no answer": a sandboxed process
// (FLATPAK_ID or SNAP set, to any value: a sandbox's copy reads the same
// sandbox), a copy that cannot start, output with no line beginning "{", a
// line that is not JSON or not an object of Booleans. The last line beginning
// "{" is the answer. Blocks its thread: never called on the main loop.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Environment.hpp"

namespace qx {

struct QXFreshCopy {
    using Readings = std::map<std::string, bool>;
    static constexpr const char* flag = "--permission-check";
    static constexpr double pollSeconds = 0.05;
    static constexpr double killGraceSeconds = 1;

    static bool sandboxed(const orlen::EnvMap& environment);
    // The readings of a copy of `executable`; none when it gave no answer.
    // `childPID` learns the copy's process id when one was started.
    static std::optional<Readings> ask(const std::filesystem::path& executable, double timeoutSeconds,
                                       const orlen::EnvMap& environment, int* childPID = nullptr);
    // The answer in a copy's output.
    static std::optional<Readings> parseAnswer(std::string_view output);
    // The readings as the copy prints them: compact, keys sorted, no line feed.
    static std::string readingsLine(const Readings& readings);
};

}  // namespace qx
