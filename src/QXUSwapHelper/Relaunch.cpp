/*
 * Starts programs with a time limit and reopens the application through one of three routes: a
 * hook, a rehearsal's record file, or the real opener. openArguments chooses the arguments and
 * runOpen the route, with spawn doing the actual start. runOpen's result tells whether the opening
 * ended without a program being started, not whether the application came up.
 */
#include "QXUSwapHelper/Relaunch.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Platform/AppendFile.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ProcessStart.hpp"
#include "QXUSwap/Opener.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

int spawn(const std::string& path, const std::vector<std::string>& args, double limitSeconds) {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    int pid = orlen::ProcessStart::quiet(argv);
    if (pid < 0) return -1;
    auto limit = std::chrono::milliseconds(static_cast<long long>(limitSeconds * 1000));
    auto status = orlen::ProcessStart::waitForExit(pid, limit, std::chrono::milliseconds(10));
    // No status means the limit ran out, which becomes 128 + 9 = 137. A program ended by SIGKILL
    // from elsewhere gives the same number, so 137 alone does not prove a timeout.
    return status ? *status : 128 + 9;
}

std::vector<std::string> openArguments(Relaunch mode, const std::string& path) {
    switch (mode) {
        case Relaunch::none: return {};
        case Relaunch::front: return {"-a", path};
        case Relaunch::background: return {"-g", "--env", "QX_BACKGROUND_LAUNCH=1", "-a", path};
    }
    return {};
}

bool runOpen(const std::vector<std::string>& args, Report& report, const SwapRun& run) {
    if (run.hooks.open) {
        run.hooks.open(args);
        return true;
    }
    auto startOpener = [&](const std::string& program, const std::vector<std::string>& prefix) {
        std::vector<std::string> all = prefix;
        all.insert(all.end(), args.begin(), args.end());
        // The status is dropped, so a program that fails to start or times out leaves no trace in
        // the report, though the call still waits for it up to the default limit.
        spawn(program, all);
    };
    const auto& record = run.rehearsal.openRecord;
    if (!record) {
        startOpener(Opener::kShell, Opener::prefix());
        return false;
    }
    char stamp[64];
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::snprintf(stamp, sizeof stamp, "open %.6f ", now);
    std::string line = stamp;
    // Tabs separate the arguments so that a path with blanks stays one field: {"-a", "/opt/my
    // app"} is written as "-a", a tab, then "/opt/my app".
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "\t" : "") + args[i];
    line += "\n";
    // Cleared first so that an older error is not blamed on the append; if the failure sets none,
    // EIO stands in.
    errno = 0;
    if (!orlen::AppendFile::append(*record, line, {.mode = 0644})) {
        int error = errno ? errno : EIO;
        std::string why = errnoText(error);
        // errno was copied and turned into text before this write, which may change it. The lost
        // line goes into the ".failed" file beside the record.
        orlen::AtomicFile::write(*record + ".failed", "errno " + std::to_string(error) + ": " + line);
        report.say("rehearsal: the open record " + *record + " could not be written (" + why + ")");
    }
    if (!run.rehearsal.openTool) return true;
    startOpener(*run.rehearsal.openTool, {});
    return false;
}

}  // namespace qx
