#pragma once
// The relaunch of a stale copy: the relauncher this process started (its end
// of the socket and the copy it opens), and the opener that stands in for the
// desktop's "open" when no relauncher takes the relaunch. The launch gate
// holds the process's one relauncher; a test makes its own with programs of
// its own.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"
#include "Platform/FileDescriptor.hpp"
#include "QXUSwap/Opener.hpp"
#include "Updater/QXUpdate.hpp"

namespace qx {

class Relauncher {
public:
    // The programs a relaunch runs: the opener with the words that come before
    // its options, and the shell that runs the relauncher's script.
    struct Programs {
        std::string openTool = "/bin/bash";
        std::vector<std::string> openPrefix = Opener::prefix();
        std::string shell = "/bin/bash";
    };

    // `environment` is this process's as its entry read it (it tells a launch
    // in front from one in the background); `programs` the shell and opener.
    explicit Relauncher(orlen::EnvMap environment);
    Relauncher(orlen::EnvMap environment, Programs programs)
        : environment_(std::move(environment)), programs_(std::move(programs)) {}
    Relauncher(const Relauncher&) = delete;
    Relauncher& operator=(const Relauncher&) = delete;

    // Starts a relauncher in a session of its own that waits for this process
    // to end, then opens `target`; false when it could not start.
    bool start(const QXUpdate::RelaunchTarget& target);
    // Hands this launch's request to the relauncher (to a fresh one when the
    // first is gone); true when one took it.
    bool perform(const QXUpdate::LaunchCheck& check, const std::optional<QXUpdate::LaunchEventInfo>& event);
    // Opens the current copy itself and waits for the opener.
    void openDirectly(const QXUpdate::LaunchCheck& check, const std::optional<QXUpdate::LaunchEventInfo>& event);
    // Performs `check` (opening directly when no relauncher took it) and exits 0.
    [[noreturn]] void relaunchAndExit(const QXUpdate::LaunchCheck& check,
                                      const std::optional<QXUpdate::LaunchEventInfo>& event);

    // What the last relauncher started opens.
    const std::optional<QXUpdate::RelaunchTarget>& target() const { return target_; }
    // This process's end of the socket to the relauncher; -1 when there is none.
    int socket() const { return socket_.get(); }

private:
    orlen::EnvMap environment_;
    Programs programs_;
    orlen::FileDescriptor socket_;
    std::optional<QXUpdate::RelaunchTarget> target_;
};

}  // namespace qx
