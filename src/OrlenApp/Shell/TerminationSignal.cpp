/*
 * Turns SIGTERM into an ordinary quit with a time limit. install() starts one watch per process;
 * when the signal comes, onSignalReceived() arms a ceiling thread and posts the quit to the main
 * queue in two turns, the first closing an open modal dialog and the second terminating. With the
 * probe on, a test dialog opens after a delay and the steps are also appended to a report.
 */
#include "Shell/TerminationSignal.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "Platform/AppendFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Process.hpp"
#include "Platform/TerminationWatch.hpp"

namespace orlen {

namespace {

std::once_flag installOnce;
bool isInstalled = false;

double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The probe report while the probe runs; nothing otherwise.
std::optional<std::filesystem::path> probeReport(const TerminationSignal::Target& target) {
    if (!target.probeModalQuit) return std::nullopt;
    return TerminationSignal::probeReportPath(target.logFolder);
}

// Appends the step to the probe report while the probe runs.
void probeNote(const std::optional<std::filesystem::path>& report, const std::string& step) {
    if (!report) return;
    // Appended, never replaced; a link or another user's file is refused.
    AppendFile::append(*report, TerminationSignal::probeLine(secondsSince1970(), step));
}

// The ceiling runs on its own thread and not on the main queue, so a stuck main loop cannot hold
// it up. Nothing cancels it: a quit that finishes in time ends the process and this thread with
// it. The report path is moved in because the thread outlives the caller.
void armCeiling(std::optional<std::filesystem::path> probing) {
    std::thread([probing = std::move(probing)] {
        std::this_thread::sleep_for(std::chrono::duration<double>(TerminationSignal::ceilingSeconds));
        char text[96];
        std::snprintf(text, sizeof text, "ORLEN_QUIT: still running %.0f s after SIGTERM; exiting",
                      TerminationSignal::ceilingSeconds);
        Log::line(text);
        probeNote(probing, "still running at the ceiling");
        Process::exitNow(0);
    }).detach();
}

void onSignalReceived(const TerminationSignal::Target& target) {
    if (target.received) target.received();
    Log::line("ORLEN_QUIT: SIGTERM received; quitting the ordinary way so television mode and its sound are given back");
    probeNote(probeReport(target), "SIGTERM received");
    // Armed before the quit is posted, so the ten seconds count from the signal and not from when
    // the main loop gets round to it.
    armCeiling(probeReport(target));
    MainQueue::post([target] {
        // With no title function or no open dialog this turn only posts the next one. The target
        // is captured by copy because both turns run after this function has returned.
        if (auto title = target.modalTitle ? target.modalTitle() : std::nullopt) {
            Log::line("ORLEN_QUIT: closing the open dialog \"" + *title + "\" first");
            probeNote(probeReport(target), "closing the open dialog");
            if (target.abortModal) target.abortModal();
        }
        // After the modal run has returned to the outer loop.
        MainQueue::post([target] {
            probeNote(probeReport(target), "terminating");
            if (target.terminate) target.terminate();
        });
    });
}

void probeIfAsked(const TerminationSignal::Target& target) {
    if (!target.probeModalQuit) return;
    // The timer lives for the process; the probe runs once.
    static MainQueue::Timer probe;
    // runModalAlert returns only when its dialog has closed, so the "closed" line is logged after
    // the signal's first turn has aborted the dialog.
    probe = MainQueue::afterCommon(TerminationSignal::probeDelaySeconds, [target] {
        Log::line("ORLEN_QUIT: probe dialog open");
        probeNote(probeReport(target), "probe dialog open");
        if (target.runModalAlert)
            target.runModalAlert("TEST: modal quit probe", "This test dialog closes itself when the probe sends SIGTERM.");
        Log::line("ORLEN_QUIT: probe dialog closed");
    });
}

}  // namespace

std::filesystem::path TerminationSignal::probeReportPath(const std::filesystem::path& logFolder) {
    return logFolder / "modal-quit-probe.log";
}

std::string TerminationSignal::probeLine(double now, const std::string& step) {
    char number[64];
    auto result = std::to_chars(number, number + sizeof number, now);
    std::string line(number, result.ptr);
    // A whole number of seconds may print without a point, so one is added: 1738346645 becomes
    // "1738346645.0", while 1738346645.25 stays as it is. Text with an exponent is left alone.
    if (line.find_first_of(".e") == std::string::npos) line += ".0";
    return line + " " + step + "\n";
}

bool TerminationSignal::installed() { return isInstalled; }

void TerminationSignal::install(Target target) {
    // A failed start also uses up the one call: installed() then stays false, no probe is set, and
    // a later install() does not try again.
    std::call_once(installOnce, [&] {
        if (auto failure = TerminationWatch::start([target] { onSignalReceived(target); })) {
            Log::line("ORLEN_QUIT: cannot watch for SIGTERM: " + *failure);
            return;
        }
        isInstalled = true;
        probeIfAsked(target);
    });
}

}  // namespace orlen
