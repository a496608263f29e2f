#pragma once
// The successor of a restart: a "/bin/sh" script started in a session of its
// own, which outlives this process. It waits up to 30 s for this process to
// end, judging it by its id together with its start time in /proc/<pid>/stat
// (a reused id is another process, so it does not hold the successor up),
// gives up when the process is still there, else waits a second and starts
// the program again (`setsid -f`, with QX_BACKGROUND_LAUNCH=1 for a
// background launch), up to five times, 2 s apart, stopping as soon as a
// process runs exactly that program file (/proc/*/exe). The program path is
// quoted inside single quotes, each "'" written "'\''".
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace qx {

struct QXSuccessor {
    static constexpr const char* backgroundVariable = "QX_BACKGROUND_LAUNCH";

    // `startTime`: the 22nd field of the process's stat record.
    static std::string successorScript(int pid, const std::string& startTime, const std::string& executable,
                                       bool background);
    // `text` inside single quotes for the shell.
    static std::string quoted(const std::string& text);
    // Starts the successor of process `pid` (this one) running `executable`,
    // with `environment`: its pid, or none when it could not start (or the
    // process's start time cannot be read).
    static std::optional<int> start(int pid, const std::filesystem::path& executable, bool background,
                                    const orlen::EnvMap& environment, std::string* why = nullptr);
};

}  // namespace qx
