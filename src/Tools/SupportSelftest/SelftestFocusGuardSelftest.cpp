#include "SupportSelftest/SelftestFocusGuard.hpp"

#include <cstdint>
#include <iostream>

#include "Platform/AppActivation.hpp"
#include "Platform/WindowTracker.hpp"

namespace orlen {

int SelftestFocusGuard::selftest(NotificationCenter& center, WindowTracker& windows) {
    std::vector<std::string> reports;
    SelftestFocusGuard guard(center, windows, [&](const std::string& r) { reports.push_back(r); });
    bool broken = false;
    auto line = [&](bool ok, const char* text) {
        if (!ok) broken = true;
        std::cout << "  " << (ok ? "ok  " : "FAIL") << "  " << text << "\n";
    };
    const std::string program = "orlen-player";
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
    reports.clear();
    center.post(WindowTracker::didBecomeActive);
    line(none(), "disarmed again, nothing is reported (the control can tell the two apart)");

    std::cout << (broken ? "focus guard: BROKEN" : "focus guard: a selftest that takes focus fails the build") << "\n";
    std::cout.flush();
    return broken ? 1 : 0;
}

}  // namespace orlen
