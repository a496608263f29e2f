#pragma once
// The launch order of the app-wide services, the window check after launch,
// and the two quit questions (may a quit proceed now; does closing the last
// window quit).
#include <functional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "ChannelKeys/SwitcherGate.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/LaunchServices.hpp"
#include "Shell/ShellRun.hpp"

namespace orlen {

class Defaults;
class OrlenLiveWork;
struct LifeCycle;

// What the delegate asks of the running application.
class AppControl {
public:
    virtual ~AppControl() = default;
    virtual void setActivationPolicy(SwitcherGate::Policy policy) = 0;
    virtual void startSwitcherGate() = 0;
    virtual void installTerminationSignal() = 0;
    virtual void startDiagnostics() = 0;
    // The one quit path: should-terminate, will-terminate observers, end of loop.
    virtual void terminate() = 0;
    // A window with content that is not a panel and is shown or minimised.
    virtual bool hasCountingWindow() = 0;
    // Asks for a main window without bringing it forward; answers the failure.
    virtual std::optional<std::string> reopenInBackground() = 0;
};

class AppDelegate {
public:
    enum class TerminateReply { now, later };

    struct Options {
        double windowCheckDelay = 2.0;
        std::string feedbackIngestKey;  // read from configuration at launch
    };

    // The updater holds an install while `liveWork` reads live work.
    // `verify`: what the launch of a test instance or a benchmark does differently.
    // `checks`: the time line the window check after launch waits on.
    AppDelegate(AppControl& control, const LaunchServices& services, LifeCycle& life, ShellRun verify,
                std::vector<std::string> arguments, Defaults& defaults, OrlenLiveWork& liveWork, Timeline& checks,
                Options options);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    bool applicationShouldTerminateAfterLastWindowClosed();
    // `later` means `reply(true)` follows on the main loop.
    TerminateReply applicationShouldTerminate(std::function<void(bool)> reply);
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    bool headless() const { return verify_.headless; }
    bool commandLineLaunch() const;   // some argument begins with "--"
    bool hubAsleep() const { return hubAsleep_; }

    static constexpr const char* productKey = "orlen-player";
    static constexpr const char* productName = "Orlen Player";

private:
    void ensureWindowAtLaunch();
    void mark(const std::string& text);

    AppControl& control_;
    LaunchServices services_;
    LifeCycle& life_;
    ShellRun verify_;
    std::vector<std::string> arguments_;
    Defaults& defaults_;
    OrlenLiveWork& liveWork_;
    Timeline& checks_;
    Options options_;
    bool hubAsleep_ = false;
    ScopedTimer benchQuit_;
    ScopedTimer windowCheck_;
    // A quit drops the window check: a window closed on the way out is no
    // window missing at launch.
    sigc::connection quitting_;
};

}  // namespace orlen
