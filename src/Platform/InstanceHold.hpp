#pragma once
// Which copy of the program is the user's, beside the session bus name that
// GApplication owns for it. The name alone cannot tell a copy that serves
// from one that is ending: GApplication keeps it until the copy's objects
// are gone, and a copy may go on closing its stores and threads after that.
// Two advisory locks in the user's runtime folder, named after the
// application id, tell them apart:
//   "<id>.serving"  held from the copy's start until it begins to quit;
//   "<id>.alive"    held from the copy's start until the process ends (the
//                   system lets go of it after every destructor has run).
// A launch that finds a copy ending (alive held, serving free) waits for its
// end before it registers, so it never hands its files to a copy that no
// longer serves, nor starts beside one that still holds the control port.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/FileLock.hpp"

namespace orlen {

class InstanceHold {
public:
    // What a launch met before registering.
    enum class Arrival {
        none,         // no other copy: this one starts as the only one
        serving,      // a copy that serves: GApplication hands the launch to it
        endedWaited,  // a copy that was ending has ended while this one waited
        stillEnding,  // a copy still ending at the end of the wait
        unavailable,  // the runtime folder or the lock files cannot be used
    };

    // How long a launch waits for a copy that is ending: past the quit's own
    // ceiling (a copy still running 10 s after SIGTERM ends itself), with
    // time for a loaded machine to end that copy's process, so a copy that
    // ends by its ceiling is always waited for.
    static constexpr double endingWait = 15.0;

    InstanceHold(std::filesystem::path folder, std::string applicationID);

    // The user's runtime folder (XDG_RUNTIME_DIR, else GLib's fall-back).
    static std::filesystem::path runtimeFolder();

    // Looks for another copy; when it is ending, waits at most `wait`
    // seconds for its end, trying every `retry` seconds.
    Arrival arrive(double wait, double retry = 0.02);
    // True when another copy holds the alive lock but no longer serves.
    bool otherIsEnding();
    // True when another copy serves (or is starting to). Where the lock files
    // cannot be used there is nothing to go on, and the answer is true.
    bool otherServes();

    // This copy serves from now on (its start-up as the registered copy):
    // false when another copy already holds either lock.
    bool claim();
    // This copy has begun to quit: a launch from now on waits for its end.
    // Any thread (a termination signal's watcher lets go at once).
    void ending();
    // The alive lock is left to the end of the process.
    void keepUntilExit();

    bool claimed() const { return alive_.has_value(); }
    // The lock files' paths, for the log.
    std::filesystem::path servingPath() const;
    std::filesystem::path alivePath() const;

private:
    std::optional<FileLock> openLock(const std::filesystem::path& path);

    std::filesystem::path folder_;
    std::string id_;
    // serving_ may be let go of from another thread (kept apart so the hold
    // still moves).
    std::unique_ptr<std::mutex> servingHeld_ = std::make_unique<std::mutex>();
    std::optional<FileLock> serving_;
    std::optional<FileLock> alive_;
};

}  // namespace orlen
