#pragma once
// Tool and self-test runs (any argument beginning with "--") are started by
// build scripts on a machine where somebody may be typing; such a run must
// never take the keyboard focus. When the build asks for it
// (QX_SELFTEST_FOCUS_GUARD=1) the dispatch arms this guard at the start of
// every such run; while armed, the application becoming active, a window that
// never takes focus becoming the focused one, and any of the three activation
// calls (AppActivation) is a grab: the run ends at once with a report on
// standard error and status 97. The dispatch makes one guard for the run.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "Platform/AppActivation.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

class WindowTracker;

class SelftestFocusGuard {
public:
    using Args = std::vector<std::string>;  // the whole argument list, program name first
    // Called once per grab with the report.
    using Trip = std::function<void(const std::string& report)>;

    static constexpr const char* variable = "QX_SELFTEST_FOCUS_GUARD";
    static constexpr int grabStatus = 97;

    // An unarmed guard whose grabs go to `onTrip`. Armed, it observes the
    // activation notices on `center`, which `windows` (started at arming)
    // posts on.
    SelftestFocusGuard(NotificationCenter& center, WindowTracker& windows, Trip onTrip = endRun);
    // Disarms.
    ~SelftestFocusGuard();
    SelftestFocusGuard(const SelftestFocusGuard&) = delete;
    SelftestFocusGuard& operator=(const SelftestFocusGuard&) = delete;

    // The variable is exactly "1".
    static bool requested();
    // The application's name in the install folder's bundle.json, else "the app".
    static std::string product();
    // Writes "FOCUS GRAB: <report>. ..." to standard error and ends the
    // process with status 97.
    static void endRun(const std::string& report);

    // Arms with the arguments after the program name, joined by single
    // spaces, when requested and some argument after the program name begins
    // with "--".
    void armIfRequested(const Args& args);
    // Arms afresh (an earlier arming is disarmed first).
    void arm(const std::string& detail);
    // Removes the observers and puts the platform's activation calls back.
    void disarm();
    bool armed() const { return !tokens_.empty(); }

    // "--selftest-focus-guard": eleven case lines and a summary; 0 or 1. The
    // notices it sends go through `center`.
    static int selftest(NotificationCenter& center, WindowTracker& windows);

private:
    // Exchanges the three activation calls for the guard's, or back.
    void setIntercepting(bool on);
    void trip(const std::string& report);

    NotificationCenter& center_;
    WindowTracker& windows_;
    Trip onTrip_;
    std::vector<NotificationCenter::Token> tokens_;
    std::string detail_;
    bool intercepting_ = false;
    AppActivation::Calls saved_;
};

}  // namespace orlen
