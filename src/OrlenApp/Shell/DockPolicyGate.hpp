#pragma once
// Keeps the application's activation policy in step with its windows. There
// is no Dock here: the policy is the application's flag that decides whether
// windows may be presented at all (prohibited) and whether the application is
// running without a window (accessory). The application owns one gate.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ChannelKeys/SwitcherGate.hpp"

namespace orlen {

class DockPolicyGate {
public:
    using Policy = SwitcherGate::Policy;

    // What the gate reads and sets on the application.
    class Host {
    public:
        virtual ~Host() = default;
        virtual bool hidden() = 0;
        virtual Policy current() = 0;
        virtual void set(Policy policy) = 0;
        virtual std::vector<SwitcherGate::WindowFacts> windows() = 0;
        // Registers the one observer called on every window change.
        virtual void observeWindows(std::function<void()> observer) = 0;
        virtual void disableSecureInput() = 0;
        // A hold asked on every decision.
        virtual bool alwaysRegular() { return false; }
    };

    explicit DockPolicyGate(Host& host);
    ~DockPolicyGate();
    DockPolicyGate(const DockPolicyGate&) = delete;
    DockPolicyGate& operator=(const DockPolicyGate&) = delete;

    // Applies the computed policy; the first call also installs the observer.
    void start();
    // `force` is applied without looking at the windows.
    void applyPolicy(std::optional<Policy> force = std::nullopt);
    // The decision one main-loop turn later.
    void windowsChanged();

    bool watching() const { return watching_; }

private:
    Host& host_;
    bool watching_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
