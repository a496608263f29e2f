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
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class RailFocus;

class RailState : public Observable {
public:
    // Posted by the remote control host when its home verb shows the home surface.
    static constexpr const char* remoteWants = "orlen.rail.remoteWants";

    static constexpr double remoteRevealSeconds = 12;
    static constexpr double hideMargin = 0.05;          // after a peek, pick or reveal deadline
    static constexpr double remoteReleaseLinger = 0.6;

    // What a verification launch fixes, beating the preferences.
    struct Overrides {
        // The forced state ("strip", "hover", "pinned" or any other text):
        // while set nothing is saved and most operations do nothing.
        std::optional<std::string> rail;
        // The mode, verbatim; while set it is neither saved nor read again.
        std::optional<std::string> mode;
        // The length of every step peek, whatever the caller asks.
        std::optional<double> peekSeconds;
    };

    // A state over the given preferences and overrides; the remote's wish to
    // see the sidebar (`remoteWants`) is heard on `notifications`; `focus` is
    // the remote's walk through the sidebar's rows, which a pick or the
    // remote's close ends.
    RailState(Defaults& defaults, NotificationCenter& notifications, Overrides overrides, RailFocus& focus,
              std::shared_ptr<Timeline> time);
    ~RailState() override;

    // The forced state (Overrides::rail).
    const std::optional<std::string>& forced() const { return overrides_.rail; }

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

    // The forced mode verbatim, else a valid stored mode, else the older
    // pinned flag ("always" when true), else "home".
    static std::string storedMode(const std::optional<std::string>& forcedMode, const Defaults& defaults);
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
    NotificationCenter& notifications_;
    Overrides overrides_;
    RailFocus& focus_;
    std::shared_ptr<Timeline> time_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);  // held weakly by hooks and timers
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
