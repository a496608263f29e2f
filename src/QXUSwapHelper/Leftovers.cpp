/*
 * Frees a name beside an install folder before something new goes there, and later sweeps what
 * could not be removed at that time. The two functions are joined only by the set-aside name:
 * clearOrStop builds it from the mark and its own pid, and sweepStuckCopies recognises it by the
 * same mark. Results are judged by looking at the folder again rather than by trusting a call's
 * return.
 */
#include "QXUSwapHelper/Leftovers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "Platform/Process.hpp"

namespace qx {

namespace {

// Whether `entry` is `stem` + ".stuck." + a decimal pid.
bool setAsideFrom(const std::string& entry, const std::string& stem) {
    const std::string head = stem + kStuckMark;
    // The size test rejects a bare mark with no pid: for stem "qx.old", "qx.old.stuck.412" passes,
    // while "qx.old.stuck." and "qx.old.stuck.41a" do not.
    if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < entry.size(); ++i)
        if (entry[i] < '0' || entry[i] > '9') return false;
    return true;
}

}  // namespace

bool clearOrStop(SwapRun& run, const Folder& folder, const std::string& name, Report& report) {
    if (folder.kindOf(name) == Kind::missing) return true;
    // Checked before anything is removed, so that nothing is deleted through a folder that is no
    // longer the one at this path.
    if (!folder.stillHere()) {
        report.say("the folder at " + folder.path() + " is no longer the folder checked; the swap stops");
        return false;
    }
    if (run.hooks.beforeClear) run.hooks.beforeClear();
    folder.handle().removeTree(name);
    // Neither the removal's nor the move's result is read; the last look at the name decides. A
    // failed move therefore leaves the name taken and ends in false.
    if (folder.kindOf(name) != Kind::missing)
        folder.move(name, name + kStuckMark + std::to_string(orlen::Process::id()), Folder::Move::noReplace);
    if (folder.kindOf(name) == Kind::missing) return true;
    report.say("cannot clear " + folder.at(name) + "; the swap stops, staging left for the next attempt");
    return false;
}

std::vector<std::string> sweepStuckCopies(const Folder& folder, const std::string& dest, double olderThan,
                                          Report& report) {
    std::vector<std::string> removed;
    auto entries = folder.handle().names();
    if (!entries) return removed;
    std::ranges::sort(*entries);
    const unsigned me = orlen::Process::effectiveUserID();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (const auto& entry : *entries) {
        if (!setAsideFrom(entry, "." + dest + ".incoming") && !setAsideFrom(entry, dest + ".old")) continue;
        auto st = folder.handle().statusOf(entry);
        // The age must exceed the limit strictly, and an entry dated in the future has a negative
        // age, so both a copy exactly at the limit and one from a skewed clock stay.
        if (!st || st->owner != me || !(static_cast<double>(now - st->modifiedSeconds) > olderThan)) continue;
        const int error = folder.handle().removeTree(entry);
        if (error == 0) {
            report.say("removed " + folder.at(entry) + ", a copy an earlier run could not remove and set aside");
            removed.push_back(folder.at(entry));
        } else {
            report.say("cannot remove " + folder.at(entry) + ", a copy an earlier run set aside (" + errnoText(error) +
                       "); it stays");
        }
    }
    return removed;
}

}  // namespace qx
