/*
 * Watches for a tool run taking the focus and passes a report to the trip callback. Arming sets up
 * two nets: observers for the tracker's activation and key-window notices, and replacements for
 * the three activation calls. Both end in trip(), and disarm() takes both away. The self-test
 * drives the same paths with a callback that records reports.
 */
#include "Support/SelftestFocusGuard.hpp"

#include <cstdint>
#include <filesystem>
#include <iostream>

#include "Core/Json.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Process.hpp"
#include "Platform/WindowTracker.hpp"

namespace orlen {
namespace fs = std::filesystem;

SelftestFocusGuard::SelftestFocusGuard(NotificationCenter& center, WindowTracker& windows, Trip onTrip)
    : center_(center), windows_(windows), onTrip_(std::move(onTrip)) {}

// The observers and the replaced calls hold this pointer, so they must be gone before the guard
// is.
SelftestFocusGuard::~SelftestFocusGuard() { disarm(); }

void SelftestFocusGuard::endRun(const std::string& report) {
    std::cerr << "FOCUS GRAB: " << report
              << ". A build selftest must never take the focus of whoever is at the computer (SelftestFocusGuard).\n";
    std::cerr.flush();
    Process::exitNow(grabStatus);
}

// An empty callback makes a grab silent; nothing here falls back to endRun.
void SelftestFocusGuard::trip(const std::string& report) {
    if (onTrip_) onTrip_(report);
}

bool SelftestFocusGuard::requested() { return Environment::value(variable) == std::optional<std::string>("1"); }

// The install prefix is two levels above the program: /usr/bin/orlen-player leads to
// /usr/share/orlen-player/bundle.json. A missing file, broken JSON, or a name that is absent,
// empty or no string ends in the fallback.
std::string SelftestFocusGuard::product() {
    if (auto exe = Process::executablePath()) {
        fs::path file = fs::path(*exe).parent_path().parent_path() / "share/orlen-player/bundle.json";
        if (auto bytes = AtomicFile::read(file))
            if (auto v = json::parse(*bytes); v && v->is_object() && v->contains("name") && (*v)["name"].is_string())
                if (auto name = (*v)["name"].get<std::string>(); !name.empty()) return name;
    }
    return "the app";
}

void SelftestFocusGuard::armIfRequested(const Args& args) {
    if (!requested()) return;
    bool dashed = false;
    // Counting starts at 1 because the program name is no argument. The rfind from position 0 is a
    // prefix test, so "a--b" does not count.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) == 0) dashed = true;
    if (!dashed) return;
    std::string joined;
    // No space goes before the first argument: {"orlen-player", "--tool", "x"} gives "--tool x".
    for (size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];
    arm(joined);
}

void SelftestFocusGuard::arm(const std::string& text) {
    // Without this, a second arming would add a second set of observers and report one notice
    // twice.
    disarm();
    detail_ = text;
    auto& center = center_;
    // The will and did notices share this handler, so an activation that posts both is reported
    // twice if the callback returns.
    auto becameActive = [this](const Notification&) { trip(detail_ + " made " + product() + " the active app"); };
    tokens_.push_back(center.observe(WindowTracker::willBecomeActive, becameActive));
    tokens_.push_back(center.observe(WindowTracker::didBecomeActive, becameActive));
    // A notice without the neverTakesFocus entry counts as an ordinary window and is let through.
    tokens_.push_back(center.observe(WindowTracker::didBecomeKey, [this](const Notification& note) {
        if (note.userInfo.value("neverTakesFocus", false))
            trip(detail_ + " made a non-activating panel the key window (it takes typing without activating)");
    }));
    setIntercepting(true);
    // A tool run that opens the toolkit is followed too.
    windows_.start();
    // An app that is already active may send no further notice, so the state is asked once, after
    // the observers are in place.
    if (windows_.isActive()) trip(detail_ + " was already the active app when the guard armed");
}

void SelftestFocusGuard::disarm() {
    tokens_.clear();
    setIntercepting(false);
}

void SelftestFocusGuard::setIntercepting(bool on) {
    // A repeated "on" would store the guard's own handlers in saved_ and lose the platform's; an
    // "off" without an earlier "on" would install a saved_ that was never filled.
    if (on == intercepting_) return;
    intercepting_ = on;
    if (!on) {
        AppActivation::exchange(saved_);
        return;
    }
    // The exchange returns the handlers that were in place, and saved_ keeps them for disarming.
    saved_ = AppActivation::exchange({
        [this](GObject*) { trip(detail_ + " called NSApp.activate(ignoringOtherApps:)"); },
        [this](GObject*) { trip(detail_ + " called NSApp.activate()"); },
        [this](const RunningApplication& app) {
            trip(detail_ + " asked " + (app.localizedName.empty() ? std::string("an app") : app.localizedName) +
                 " to activate");
            return false;
        },
    });
}

// Runs a local guard through unarmed, armed and disarmed states and checks the number of reports
// after each step. The cases build on each other: the armed ones need the variable set and an app
// that is not active, since arming an active app adds a report of its own.
int SelftestFocusGuard::selftest(NotificationCenter& center, WindowTracker& windows) {
    std::vector<std::string> reports;
    // The callback writes into reports, which is declared first so that it outlives the guard.
    SelftestFocusGuard guard(center, windows, [&](const std::string& r) { reports.push_back(r); });
    bool broken = false;
    auto line = [&](bool ok, const char* text) {
        if (!ok) broken = true;
        std::cout << "  " << (ok ? "ok  " : "FAIL") << "  " << text << "\n";
    };
    const std::string program = "orlen-player";
    // Exactly one report passes, and the list is emptied either way so that a failed case does not
    // spill into the next.
    auto one = [&] {
        bool ok = reports.size() == 1;
        reports.clear();
        return ok;
    };
    auto none = [&] {
        bool ok = reports.empty();
        reports.clear();
        return ok;
    };

    line(requested(), "the build sets QX_SELFTEST_FOCUS_GUARD=1 for this run (else the arming rules go untested)");
    center.post(WindowTracker::didBecomeActive);
    line(none(), "inert control: unarmed, an activation notice is not reported");
    guard.armIfRequested({program});
    line(!guard.armed(), "a real launch (no -- argument) is never armed, even with the flag set");
    guard.armIfRequested({program, "--selftest-decoy"});
    line(guard.armed(), "a -- run with the flag set is armed");
    center.post(WindowTracker::didBecomeActive);
    {
        // The text is checked as well as the count: the report must name the argument the guard
        // was armed with.
        bool ok = reports.size() == 1 && reports[0].find("--selftest-decoy") != std::string::npos;
        reports.clear();
        line(ok, "decoy: an activation notice is caught and named");
    }
    AppActivation::activateIgnoringOthers();
    line(one(), "decoy: NSApp.activate(ignoringOtherApps:) is intercepted before it reaches the WindowServer");
    AppActivation::activate();
    line(one(), "decoy: NSApp.activate() is intercepted");
    AppActivation::activateOther(RunningApplication::current(product()));
    line(one(), "decoy: NSRunningApplication.activate is intercepted");
    // Two windows taking the focus, told as the tracker tells them: one that
    // never takes focus (an off-screen render host), one ordinary.
    std::uintptr_t panel = 0x9000, ordinary = 0x9001;
    center.post(WindowTracker::didBecomeKey, WindowTracker::keyInfo(panel, true));
    line(one(), "decoy: a non-activating panel becoming key is caught");
    center.post(WindowTracker::didBecomeKey, WindowTracker::keyInfo(ordinary, false));
    line(none(), "control: an ordinary window becoming key in an inactive app is not a grab");
    guard.disarm();
    // Drops leftovers, so that only a report made after disarming can fail the last case.
    reports.clear();
    center.post(WindowTracker::didBecomeActive);
    line(none(), "disarmed again, nothing is reported (the control can tell the two apart)");

    std::cout << (broken ? "focus guard: BROKEN" : "focus guard: a selftest that takes focus fails the build") << "\n";
    std::cout.flush();
    return broken ? 1 : 0;
}

}  // namespace orlen
