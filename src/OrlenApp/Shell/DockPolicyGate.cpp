#include "Shell/DockPolicyGate.hpp"

#include "Platform/MainQueue.hpp"

namespace orlen {

DockPolicyGate& DockPolicyGate::shared() {
    static DockPolicyGate gate;
    return gate;
}

void DockPolicyGate::applyPolicy(std::optional<Policy> force) {
    if (!host_.current || !host_.set) return;
    SwitcherGate::Input input;
    input.applicationHidden = host_.hidden && host_.hidden();
    input.current = host_.current();
    input.forced = force;
    input.alwaysRegular = alwaysRegular && alwaysRegular();
    if (host_.windows) input.windows = host_.windows();
    auto decision = SwitcherGate::decide(input);
    if (!decision.set) return;
    host_.set(*decision.set);
    if (decision.disableSecureInput && host_.disableSecureInput) host_.disableSecureInput();
}

void DockPolicyGate::start() {
    applyPolicy();
    if (watching_) return;
    watching_ = true;
    if (host_.observeWindows) host_.observeWindows([this] { windowsChanged(); });
}

void DockPolicyGate::windowsChanged() {
    MainQueue::post([this] { applyPolicy(); });
}

}  // namespace orlen
