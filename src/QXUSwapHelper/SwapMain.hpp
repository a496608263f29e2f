#pragma once
// The swap helper program's entry: the run's values set once, the command
// dispatch ("--sleep", "--selftest", "lock-path", "pidpath", "install",
// "restore"; anything else is a usage error), the closing summary, the
// clean-up of the helper's own folder, and the exit status.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QXUSwapHelper/CommandLine.hpp"
#include "QXUSwapHelper/SwapOperations.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

struct SwapMain {
    static constexpr const char* kUsage = "usage: qxu-swap install|restore|lock-path|pidpath ... | --selftest";
    static constexpr const char* kInstallUsage =
        "usage: qxu-swap install --pid P [--pid-start S] [--wait 180] --staged S --dest D [--final F] --app-id B "
        "--staged-id SB [--team T] [--relaunch none|front|background] [--kick LABEL] [--log L] [--cleanup] "
        "[--lock-wait S]";
    static constexpr const char* kRestoreUsage =
        "usage: qxu-swap restore --old O --dest D --id ID [--team T] [--pid P] [--pid-start S] [--wait S] [--log F] "
        "[--cleanup]";
    static constexpr const char* kLockPathUsage = "usage: qxu-swap lock-path --bundle P [--probe]";
    static constexpr const char* kPidPathUsage = "usage: qxu-swap pidpath --pid P";
    // The prefix of the helper's private folders.
    static constexpr const char* kHelperFolderPrefix = "qxu-swap.";

    // The program: `args` without the program name, the publisher keys the
    // program was built with, the environment read once, the self-test it
    // carries ("--selftest") and the switches of a rehearsal build (all off in
    // the released program). The exit status.
    static int program(const std::vector<std::string>& args, const std::vector<Seal::PublicKey>& publisherKeys,
                       const std::map<std::string, std::string>& environment, HelperOperations::Selftest selftest,
                       RehearsalSwitches rehearsal = {});

    // This account's desktop entries: $XDG_DATA_HOME/applications, else
    // $HOME/.local/share/applications; nothing when neither is set.
    static std::optional<std::string> desktopEntries(const std::map<std::string, std::string>& environment);

    // The folder holding the program file the kernel started this process
    // from, when its name begins "qxu-swap." and it is a real folder.
    static std::optional<OwnFolder> ownFolder(const std::optional<std::string>& executablePath);

    // Sets the run's target process from "--pid" and "--pid-start".
    static void resolveTarget(SwapRun& run);
    // The install's request from the command line; nullopt when a required
    // option has no value. `copyWait`: the text of QXU_COPY_WAIT.
    static std::optional<InstallRequest> installRequest(const SwapRun& run, const std::optional<std::string>& copyWait);
    static std::optional<RestoreRequest> restoreRequest(const SwapRun& run);

    // Dispatches the run's command; the exit status.
    static int dispatch(SwapRun& run, SwapOperations& operations, const std::map<std::string, std::string>& environment,
                        std::ostream& out);
    // Prints the summary, cleans up when asked, and answers the outcome's status.
    static int finish(Outcome outcome, SwapRun& run, std::ostream& out);
    // Removes the helper's own folder: only the folder claimed at the start
    // (still the same device and inode under the same name), through
    // descriptors, never following a link. True when it was removed.
    static bool removeOwnFolder(const SwapRun& run);
};

}  // namespace qx
