#pragma once
// SIGTERM becomes the application's ordinary quit: a sigaction handler writes
// one byte to a self-pipe, a watcher thread reads it, logs, arms the 10 s
// ceiling and posts the quit to the main loop, where an open modal dialog is
// closed first. The signal is never ignored and never blocked, so child
// processes (WebKit's) start with the default disposition.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orlen {

struct TerminationSignal {
    // What the quit needs of the application; every function runs on the
    // main loop but `received`.
    struct Target {
        // Runs on the watcher thread as the signal arrives, before the quit
        // is posted: what must know at once that this copy is going (the
        // main loop may be busy for a while yet).
        std::function<void()> received;
        std::function<std::optional<std::string>()> modalTitle;  // the open modal dialog's title
        std::function<void()> abortModal;
        std::function<void()> terminate;
        // Runs a modal alert and returns when it closed (the probe's dialog).
        std::function<void(const std::string& message, const std::string& informative)> runModalAlert;
        // The modal quit probe of a test instance (ShellRun::modalQuitProbe):
        // a probe dialog opens a few seconds after the install, and each step
        // of the quit is noted in the probe report.
        bool probeModalQuit = false;
        // The application's log folder: the probe report goes there.
        std::filesystem::path logFolder;
    };

    static constexpr double ceilingSeconds = 10.0;
    static constexpr double probeDelaySeconds = 3.0;

    // Once per process; later calls do nothing.
    static void install(Target target);
    static bool installed();

    // The probe report: "<logFolder>/modal-quit-probe.log"; each step of the
    // quit appends "<seconds since 1970> <step>" while the probe runs.
    static std::filesystem::path probeReportPath(const std::filesystem::path& logFolder);
    // The report line for `step` at `now` (seconds since 1970).
    static std::string probeLine(double now, const std::string& step);
};

}  // namespace orlen
