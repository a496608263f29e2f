#pragma once
// Tool and self-test runs (any argument beginning with "--") are started by
// build scripts on a machine where somebody may be typing; such a run must
// never take the keyboard focus. When the build asks for it
// (QX_SELFTEST_FOCUS_GUARD=1) the dispatch arms this guard at the start of
// every such run; while armed, the application becoming active, a window that
// never takes focus becoming the focused one, and any of the three activation
// calls (AppActivation) is a grab: the run ends at once with a report on
// standard error and status 97. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "Platform/NotificationCenter.hpp"

namespace orlen {

class WindowTracker;

struct SelftestFocusGuard {
    using Args = std::vector<std::string>;  // the whole argument list, program name first

    static constexpr const char* variable = "QX_SELFTEST_FOCUS_GUARD";
    static constexpr int grabStatus = 97;

    // The variable is exactly "1".
    static bool requested();
    // The application's name in the install folder's bundle.json, else "the app".
    static std::string product();

    // Arms with the arguments after the program name, joined by single
    // spaces, when requested and some argument after the program name begins
    // with "--": it observes the activation notices on `center`, which
    // `windows` (started here) posts on.
    static void armIfRequested(const Args& args, NotificationCenter& center, WindowTracker& windows);
    // Arms afresh (an earlier arming is disarmed first).
    static void arm(const std::string& detail, NotificationCenter& center, WindowTracker& windows);
    // Removes the observers and puts the platform's activation calls back.
    static void disarm();
    static bool armed() { return !tokens().empty(); }

    // Called once per grab with the report. By default it writes
    // "FOCUS GRAB: <report>. ..." to standard error and ends the process with
    // status 97; the self-test records instead for its run.
    static std::function<void(const std::string& report)> onTrip;

    // "--selftest-focus-guard": eleven case lines and a summary; 0 or 1. The
    // notices it sends go through `center`.
    static int selftest(NotificationCenter& center, WindowTracker& windows);

    // Exchanges the three activation calls for the guard's, or back.
    static void setIntercepting(bool on);

private:
    static std::vector<NotificationCenter::Token>& tokens();
};

}  // namespace orlen
