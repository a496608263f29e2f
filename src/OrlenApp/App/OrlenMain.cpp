/*
 * Takes the process from its arguments to an exit status, in an order that matters: the update
 * gate, then the preference shield, then the tool dispatch, and the application last. A tool run
 * returns its own status, so the application object is made only when the dispatch gives none.
 */
#include "App/OrlenMain.hpp"

#include <unistd.h>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "ChannelModel/AccountRailLaunch.hpp"
#include "Platform/Environment.hpp"
#include "App/CliDispatch.hpp"
#include "App/OrlenApp.hpp"
#include "Support/TestPreferenceShield.hpp"
#include "Updater/QXUpdate.hpp"

namespace orlen {
namespace fs = std::filesystem;

// The link resolves to the real program file, so /opt/x/bin/app gives /opt/x. If it can't be read,
// the answer is the working directory, which depends on where the launch came from.
fs::path OrlenMain::bundlePath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return exe.parent_path().parent_path();
}

int OrlenMain::main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    bool ephemeral = OrlenEnvPolicy::isEphemeralInstance(Environment::current());

    if (!qx::QXUpdate::launchGateSkipped(args, CliDispatch::cliFlags())) {
        auto check = qx::QXUpdate::launchCheck(qx::QXUpdate::mainBundlePath(), 30.0, !ephemeral,
                                               Environment::home().string(), kBundleIdentifier);
        qx::QXUpdate::gateCheck = check;
        if (check.decision == qx::QXUpdate::Decision::relaunch) {
            qx::QXUpdate::pendingRelaunch = check;
            qx::QXUpdate::runRelaunchOnly();
        }
    }

    // Comes before the dispatch, so tool runs of a test instance have the shield too.
    TestPreferenceShield::installIfTestInstance(Environment::current());

    // Tool runs end here, before any GTK object or D-Bus name exists.
    if (auto status = CliDispatch::dispatch(args)) return *status;

    launchAccountRail();
    OrlenApp app(args);
    return app.run();
}

}  // namespace orlen
