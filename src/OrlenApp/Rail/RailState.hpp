#pragma once
// The sidebar's presentation state: the user's mode, whether it stands open
// beside the content, whether it is revealed for the moment over it, how it
// looks when closed, and the timed rules that reveal and hide it while the user
// steps through channels, points at it or drives it from a remote. One instance
// lives as long as the application; everything runs on the main loop and every
// deadline is on the monotonic clock.
#include <memory>
#include <optional>
#include <string>

#include "Platform/Timeline.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class RailState : public Observable {
public:
    static constexpr const char* modeKey = "orlen.sidebarMode";
    static constexpr const char* pinnedKey = "orlen.railPinned";
    static constexpr const char* closedStyleKey = "orlen.railClosedStyle";
    static constexpr const char* peekOnStepKey = "orlen.railPeekOnStep";
    static constexpr const char* forcedVariable = "ORLEN_VERIFY_RAIL";
    static constexpr const char* modeVariable = "ORLEN_VERIFY_SIDEBAR_MODE";
    static constexpr const char* peekVariable = "ORLEN_VERIFY_PEEK_SECONDS";
    // Posted by the remote control host when its home verb shows the home surface.
    static constexpr const char* remoteWants = "orlen.rail.remoteWants";

    static constexpr double remoteRevealSeconds = 12;
    static constexpr double hideMargin = 0.05;          // after a peek, pick or reveal deadline
    static constexpr double remoteReleaseLinger = 0.6;

    // A state over the given preferences and environment.
    RailState(Defaults& defaults, EnvMap environment, std::shared_ptr<Timeline> time = Timeline::system());
    ~RailState() override;

    // The test override "ORLEN_VERIFY_RAIL": while set nothing is saved and most
    // operations do nothing.
    const std::optional<std::string>& forced() const { return forced_; }

    // Set directly by the main window and the command dispatcher.
    Published<bool> collapsed{this, false};  // closed to its closed style
    Published<bool> hovering{this, false};   // revealed for the moment

    const Published<bool>& pinned() const { return pinned_; }
    const Published<std::string>& closedStyle() const { return closedStyle_; }  // "strip" or hidden
    const Published<std::string>& mode() const { return mode_; }                // "always", "home", "autohide"
    const Published<bool>& remoteFocusHeld() const { return remoteFocusHeld_; }
    bool isStrip() const { return collapsed.get() && closedStyle_.get() == "strip"; }
    bool isHidden() const { return collapsed.get() && closedStyle_.get() != "strip"; }

    // Assign with their change rules.
    void setMode(std::string mode);
    void setPinned(bool pinned);

    // The verification variable verbatim, else a valid stored mode, else the older
    // pinned flag ("always" when true), else "home".
    static std::string storedMode(const EnvMap& environment, const Defaults& defaults);
    static bool peekEnabled(const Defaults& defaults);

    void togglePin();
    // The remote's sidebar command: opens a closed sidebar (held for the remote's
    // walk) and answers true, or closes a showing one and answers false.
    bool remoteToggle(bool onChannel);
    void revealForRemote(double seconds = remoteRevealSeconds);
    void close();
    // The user picked a channel: a pinned sidebar stays, any other closes, and
    // floats only until a running step peek ends.
    void notePick();
    // Reveals the sidebar while the user steps through channels.
    void peek(double seconds);
    void holdForRemoteFocus();
    void releaseRemoteFocus();
    // Pointer enter and exit; an exit hides after exactly `linger` seconds.
    void hover(bool on, double linger);

private:
    void start();
    void preferencesChanged();
    void scheduleHide(double at);
    // Replaces the one pending hide with `check` after `delay` seconds.
    void replaceHide(double delay, std::function<void()> check);
    double now() const { return time_->monotonic(); }

    Defaults& defaults_;
    EnvMap environment_;
    std::shared_ptr<Timeline> time_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);  // held weakly by hooks and timers
    std::optional<std::string> forced_;
    ScopedTimer hide_;
    Published<bool> pinned_{this, false};
    Published<std::string> closedStyle_{this, "hidden"};
    Published<std::string> mode_{this, "home"};
    Published<bool> remoteFocusHeld_{this, false};
    double peekUntil_;
    double remoteUntil_;
    NotificationCenter::Token remoteWantsToken_;
    Defaults::Token preferencesToken_;
};

}  // namespace orlen
