/*
 * Runs the start-up services in a fixed sequence and arms ranges of verification hooks at set
 * points between them. The constructor lays out a table of named steps without work, set fills
 * them in, and run looks each one up as its turn comes, so a step must be filled before then.
 */
#include "Commands/StartupWork.hpp"

#include <stdexcept>

#include "Shell/VerificationHooks.hpp"

namespace orlen {

StartupWork::StartupWork(bool settingsRender, VerificationHooks& hooks, Handlers handlers)
    : settingsRender_(settingsRender), hooks_(hooks), handlers_(std::move(handlers)) {
    // Tests the members, since the parameter has been moved from. Later calls rely on this and
    // don't check again.
    if (!handlers_.armLifeLimit) throw std::invalid_argument("StartupWork: the armLifeLimit handler is empty");
    if (!handlers_.notBuilt) throw std::invalid_argument("StartupWork: the notBuilt handler is empty");
    slots_ = {
        {Step::remoteHost, "the remote control host", {}},
        {Step::linkRouter, "the link router", {}},
        {Step::playbackAutomation, "the playback automation", {}},
        {Step::siriRemote, "the Siri Remote input", {}},
        {Step::mesh, "the household mesh and watch progress", {}},
        {Step::dropbox, "the Dropbox source", {}},
        {Step::poolAdapting, "the channel view pool's adapting", {}},
        {Step::idleQuit, "idle quit", {}},
        {Step::shortcutHooks, "the shortcut actions", {}},
        {Step::sonosRooms, "the Sonos rooms", {}},
        {Step::keyMonitor, "the shortcut store's key monitor", {}},
    };
}

void StartupWork::set(Step step, std::function<void()> run) {
    // A second call for the same step replaces its work, and an empty function makes the step
    // count as not built again.
    for (auto& s : slots_)
        if (s.step == step) s.run = std::move(run);
}

void StartupWork::runStep(Step step) {
    for (auto& s : slots_) {
        if (s.step != step) continue;
        if (s.run) s.run();
        else handlers_.notBuilt(s.name);
        return;
    }
}

bool StartupWork::run() {
    if (settingsRender_) return false;
    runStep(Step::remoteHost);
    runStep(Step::linkRouter);
    runStep(Step::playbackAutomation);
    runStep(Step::siriRemote);
    runStep(Step::mesh);
    runStep(Step::dropbox);
    runStep(Step::poolAdapting);
    runStep(Step::idleQuit);
    // The ranges given to arm continue from 1 to 21 without a gap, so a changed bound needs its
    // neighbour changed too.
    hooks_.arm(1, 5);
    runStep(Step::shortcutHooks);
    hooks_.arm(6, 13);
    handlers_.armLifeLimit();
    hooks_.arm(14, 17);
    runStep(Step::sonosRooms);
    hooks_.arm(18, 18);
    runStep(Step::keyMonitor);
    hooks_.arm(19, 21);
    return true;
}

}  // namespace orlen
