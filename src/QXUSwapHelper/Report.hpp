#pragma once
// The swap helper's run report and outcomes. Every line an operation says
// lands in one Report, in order; with a log path it is also appended to the
// updater log (one write per line, so lines of several writers interleave but
// are never split). The outcome of an install or restore is the exit status.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

enum class Outcome : std::int32_t {
    done = 0,      // the operation did what it was asked
    refused = 1,   // it stood down before changing the installation
    doubt = 2,     // a move may or may not have happened; its record is kept
    timedOut = 3,  // a wait ran out
    usage = 64,    // the command line was malformed
};

// The outcome whose exit status is `raw`; nullopt for any other status.
std::optional<Outcome> outcomeFromRaw(std::int32_t raw);
inline int exitStatus(Outcome outcome) { return static_cast<int>(outcome); }
// The outcome's name as the code spells it: "done", "refused", "doubt",
// "timedOut" or "usage".
const char* caseName(Outcome outcome);

// The closing line of an install run: the outcome's text, then "; " and the
// relaunch text when there is one.
std::string finalLine(Outcome outcome, const std::optional<std::string>& relaunch);

// "errno " + the number + ": " + the system's text for it.
std::string errnoText(int error);

class Report {
public:
    // `role` is UpdaterLog::kShim for an install run, UpdaterLog::kHelper otherwise.
    Report(std::optional<std::string> logPath, std::string role)
        : logPath_(std::move(logPath)), role_(std::move(role)) {}

    // Keeps `line`; with a log path, appends the log line to that file too
    // (its folder made when missing). A line that cannot be logged is still kept.
    void say(const std::string& line);

    const std::vector<std::string>& lines() const { return lines_; }
    const std::optional<std::string>& logPath() const { return logPath_; }
    const std::string& role() const { return role_; }

    // "qxu-swap: " + every line joined by "; ", or "qxu-swap: no action".
    std::string summary() const;

private:
    std::vector<std::string> lines_;
    std::optional<std::string> logPath_;
    std::string role_;
};

}  // namespace qx
