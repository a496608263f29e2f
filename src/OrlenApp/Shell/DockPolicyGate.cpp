/*
 * Collects the application's state through Host, lets SwitcherGate decide and applies the result
 * only when it names a policy. Window changes take the same path through the main queue, where a
 * weak reference to alive_ turns callbacks arriving after destruction into no-ops.
 */
#include "Shell/DockPolicyGate.hpp"

#include "Platform/MainQueue.hpp"

namespace orlen {

DockPolicyGate::DockPolicyGate(Host& host) : host_(host) {}

DockPolicyGate::~DockPolicyGate() { *alive_ = false; }

void DockPolicyGate::applyPolicy(std::optional<Policy> force) {
    SwitcherGate::Input input;
    input.applicationHidden = host_.hidden();
    input.current = host_.current();
    input.forced = force;
    input.alwaysRegular = host_.alwaysRegular();
    input.windows = host_.windows();
    auto decision = SwitcherGate::decide(input);
    if (!decision.set) return;
    host_.set(*decision.set);
    if (decision.disableSecureInput) host_.disableSecureInput();
}

void DockPolicyGate::start() {
    applyPolicy();
    // A repeated start() reapplies the policy but registers no second observer.
    if (watching_) return;
    watching_ = true;
    host_.observeWindows([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) windowsChanged();
    });
}

void DockPolicyGate::windowsChanged() {
    MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) applyPolicy();
    });
}

}  // namespace orlen
