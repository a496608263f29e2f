/*
 * Holds the wording of the helper's results and collects the lines a run says. Each line is kept
 * in memory and, when a log path is set, also appended to the log; the summary is later built from
 * the kept lines alone, so it does not depend on the log.
 */
#include "QXUSwapHelper/Report.hpp"

#include <cstring>
#include <ctime>

#include "QXUSwap/UpdaterLog.hpp"

namespace qx {

// The values are not contiguous: 4 to 63 give nullopt, as does anything else unlisted, so a raw
// number is never cast unchecked.
std::optional<Outcome> outcomeFromRaw(std::int32_t raw) {
    switch (raw) {
        case 0: return Outcome::done;
        case 1: return Outcome::refused;
        case 2: return Outcome::doubt;
        case 3: return Outcome::timedOut;
        case 64: return Outcome::usage;
        default: return std::nullopt;
    }
}

const char* caseName(Outcome outcome) {
    switch (outcome) {
        case Outcome::done:
            return "done";
        case Outcome::refused:
            return "refused";
        case Outcome::doubt:
            return "doubt";
        case Outcome::timedOut:
            return "timedOut";
        case Outcome::usage:
            // Leaves the switch for the shared return below, which also answers for a value
            // outside the enumeration.
            break;
    }
    return "usage";
}

std::string errnoText(int error) { return "errno " + std::to_string(error) + ": " + std::strerror(error); }

std::string finalLine(Outcome outcome, const std::optional<std::string>& relaunch) {
    std::string base;
    switch (outcome) {
        case Outcome::done: base = "done"; break;
        case Outcome::doubt: base = "ended in doubt; nothing more was changed"; break;
        case Outcome::timedOut: base = "ended without installing (timed out)"; break;
        case Outcome::refused:
        case Outcome::usage: base = "ended without installing"; break;
    }
    // A refusal with relaunch text "reopened" reads "ended without installing; reopened".
    if (relaunch) base += "; " + *relaunch;
    return base;
}

void Report::say(const std::string& line) {
    lines_.push_back(line);
    if (logPath_) UpdaterLog::append(*logPath_, UpdaterLog::line(std::time(nullptr), role_, line));
}

std::string Report::summary() const {
    if (lines_.empty()) return "qxu-swap: no action";
    std::string out = "qxu-swap: ";
    // The separator goes before every line but the first: "a" and "b" give "qxu-swap: a; b".
    for (std::size_t i = 0; i < lines_.size(); ++i) out += (i ? "; " : "") + lines_[i];
    return out;
}

}  // namespace qx
