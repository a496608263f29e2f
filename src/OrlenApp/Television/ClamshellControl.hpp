#pragma once
// Clamshell mode: this application's hold of the lid switch through logind,
// so a laptop driving a television keeps running with its lid closed. The
// hold is tied to a descriptor of this process and ends with it, crash
// included; the flag under "orlen.clamshell.enabledByOrlen" is only a record
// that this application asked for it, cleared when nothing is held. Another
// program's hold is never touched. Main loop only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/NotificationCenter.hpp"

namespace orlen {

class Defaults;
class LidSwitchHold;

class ClamshellControl {
public:
    static constexpr const char* changed = "orlen.clamshellChanged";
    using Log = std::function<void(const std::string& line)>;

    // Its changes are posted on `notifications`.
    ClamshellControl(Defaults& defaults, std::string busAddress, Log log, NotificationCenter& notifications);
    ~ClamshellControl();

    // The hold is this process's now.
    bool allowedNow() const;
    // The state with what the computer does with its lid apart from us: the
    // line naming another program's hold or a lid ignored while docked.
    struct Reading {
        bool allowed = false;
        std::optional<std::string> facts;
        bool operator==(const Reading&) const = default;
    };
    // Read without waiting on the loop; `done` runs once on it, unless the
    // control is gone by then.
    void allowedInBackground(std::function<void(Reading)> done) const;
    bool flag() const;

    // Takes or ends the hold; `done` gets whether it worked, after the line.
    void setDisableSleep(bool on, std::function<void(bool)> done);
    // The user's change: on success the flag follows and "changed" is posted.
    void setAllowed(bool allowed, std::function<void()> done = {});
    // Puts the lid back when this application holds it and no television
    // needs it (or it quits, or the charge is at the floor).
    void restoreIfNeeded(bool televisionAttached, bool quitting, int batteryPercent, int floor);

private:
    Defaults& defaults_;
    Log log_;
    NotificationCenter& notifications_;
    std::unique_ptr<LidSwitchHold> hold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
