#pragma once
// The main window's start-up work, run each time its content appears: the
// long-lived services in a fixed order, the shortcut store's handlers, the
// key monitor, the verification hooks and, for a test instance, the life
// limit. Nothing at all while the settings render is asked for
// (the root reads it: CommandsVerify::settingsRender). Each service step is a slot of
// one ordered table that its owner fills; a step whose owner this build does
// not have is reported through the `notBuilt` handler (by its name), never
// skipped in silence. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace orlen {

class VerificationHooks;

class StartupWork {
public:
    // The service steps, in the order they run.
    enum class Step {
        remoteHost,          // start the remote host with the channel state
        linkRouter,          // register the channel and shell states with the link router
        playbackAutomation,  // quality log, playback sweep, profile auto-pick
        siriRemote,          // start the Siri Remote when it is switched on
        mesh,                // watch progress, mesh coordinator, Dropbox watch
        dropbox,             // make sure the Dropbox source exists
        poolAdapting,        // the channel view pool adapts its warm level
        idleQuit,            // idle quit with the shell state
        shortcutHooks,       // hand the shortcut store its three handlers
        sonosRooms,          // refresh the Sonos rooms
        keyMonitor,          // install the shortcut store's key monitor
    };
    struct Slot {
        Step step;
        const char* name;  // the owner, as the log names it
        std::function<void()> run;
    };

    // Both required: an empty one throws std::invalid_argument naming it.
    struct Handlers {
        // The life limit's arming (the frame's LifeLimit over the application's quit).
        std::function<void()> armLifeLimit;
        // Told the name of each step without an owner, each time it comes.
        std::function<void(const std::string& owner)> notBuilt;
    };

    // `settingsRender`: a run that renders the Settings window; its work
    // starts nothing.
    StartupWork(bool settingsRender, VerificationHooks& hooks, Handlers handlers);

    void set(Step step, std::function<void()> run);
    const std::vector<Slot>& slots() const { return slots_; }

    // The appear action. Answers false when the settings render kept it from
    // doing anything.
    bool run();

private:
    void runStep(Step step);

    bool settingsRender_;
    VerificationHooks& hooks_;
    Handlers handlers_;
    std::vector<Slot> slots_;
};

}  // namespace orlen
