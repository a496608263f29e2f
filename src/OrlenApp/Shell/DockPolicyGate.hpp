#pragma once
// Keeps the application's activation policy in step with its windows (one gate
// per process). There is no Dock here: the policy is the application's flag
// that decides whether windows may be presented at all (prohibited) and whether
// the application is running without a window (accessory).
#include <functional>
#include <optional>
#include <vector>

#include "ChannelKeys/SwitcherGate.hpp"

namespace orlen {

class DockPolicyGate {
public:
    using Policy = SwitcherGate::Policy;

    // What the gate reads and sets on the application.
    struct Host {
        std::function<bool()> hidden;
        std::function<Policy()> current;
        std::function<void(Policy)> set;
        std::function<std::vector<SwitcherGate::WindowFacts>()> windows;
        // Registers the one observer called on every window change.
        std::function<void(std::function<void()>)> observeWindows;
        std::function<void()> disableSecureInput;
    };

    static DockPolicyGate& shared();

    void attach(Host host) { host_ = std::move(host); }

    // Applies the computed policy; the first call also installs the observer.
    void start();
    // `force` is applied without looking at the windows.
    void applyPolicy(std::optional<Policy> force = std::nullopt);
    // The decision one main-loop turn later.
    void windowsChanged();

    bool watching() const { return watching_; }

    // A hold asked on every decision; the application never replaces it.
    std::function<bool()> alwaysRegular = [] { return false; };

private:
    Host host_;
    bool watching_ = false;
};

}  // namespace orlen
