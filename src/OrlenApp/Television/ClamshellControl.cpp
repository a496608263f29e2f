/*
 * Switches this process's lid hold on and off and keeps a stored flag beside it. setDisableSleep
 * is where the hold changes: setAllowed calls it for the user's choice and writes the flag on
 * success, while restoreIfNeeded calls it to put the lid back and then clears the flag. Answers to
 * readFacts and take may arrive after the control is gone, so their callbacks test a weak pointer
 * to alive_ before touching a member.
 */
#include "Television/ClamshellControl.hpp"

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "ChannelKeys/ClamshellPolicy.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/LidSwitchHold.hpp"

namespace orlen {

ClamshellControl::ClamshellControl(Defaults& defaults, std::string busAddress, Log log,
                                   NotificationCenter& notifications)
    : defaults_(defaults),
      log_(std::move(log)),
      notifications_(notifications),
      hold_(std::make_unique<LidSwitchHold>(std::move(busAddress))) {}

ClamshellControl::~ClamshellControl() { *alive_ = false; }

bool ClamshellControl::allowedNow() const { return hold_->held(); }

void ClamshellControl::allowedInBackground(std::function<void(Reading)> done) const {
    std::weak_ptr<bool> alive = alive_;
    hold_->readFacts([this, alive, done = std::move(done)](LidSwitchHold::Facts facts) {
        if (alive.expired()) return;
        std::vector<ClamshellPolicy::Holder> holders;
        // Starts true when nothing is held, so no entry is skipped then. While the hold is on, the
        // first matching entry is dropped and a second one stays in the list: with two running
        // copies of the program, the other copy's hold is still reported.
        bool ownSeen = !allowedNow();
        if (facts.inhibitors)
            for (const auto& i : *facts.inhibitors) {
                // Our own hold, where logind reports another process for it.
                if (!ownSeen && i.what == "handle-lid-switch" && i.who == LidSwitchHold::who &&
                    i.why == LidSwitchHold::why && i.mode == "block") {
                    ownSeen = true;
                    continue;
                }
                holders.push_back({i.what, i.who, i.mode, i.pid});
            }
        done(Reading{allowedNow(), ClamshellPolicy::factsLine(holders, LidSwitchHold::ownPid(), facts.handleLidSwitch,
                                                              facts.handleLidSwitchDocked)});
    });
}

bool ClamshellControl::flag() const {
    return ChannelKeysSettings::clamshellEnabledByOrlen.read(defaults_);
}

void ClamshellControl::setDisableSleep(bool on, std::function<void(bool)> done) {
    if (!on) {
        hold_->release();
        if (log_) log_("clamshell: closing the lid on battery is now back to the computer's own setting");
        if (done) done(true);
        return;
    }
    // alive_ is declared last and so destroyed first: an answer that arrives while hold_ is being
    // torn down already finds it expired.
    std::weak_ptr<bool> alive = alive_;
    hold_->take([this, alive, done = std::move(done)](const std::optional<std::string>& failure) {
        if (alive.expired()) return;
        if (failure) {
            if (log_) log_("clamshell: the system refused the change (" + *failure + ")");
        } else if (log_) {
            log_("clamshell: closing the lid on battery is now allowed");
        }
        if (done) done(!failure);
    });
}

void ClamshellControl::setAllowed(bool allowed, std::function<void()> done) {
    setDisableSleep(allowed, [this, allowed, done = std::move(done)](bool ok) {
        if (ok) {
            // Written before the post, so a listener that calls flag() reads the new value. A
            // refusal leaves the flag as it was and posts nothing, yet `done` still runs.
            ChannelKeysSettings::clamshellEnabledByOrlen.write(defaults_, allowed);
            notifications_.post(changed);
        }
        if (done) done();
    });
}

void ClamshellControl::restoreIfNeeded(bool televisionAttached, bool quitting, int batteryPercent, int floor) {
    const bool enabled = flag();
    // Decided on the stored flag; whether the hold still exists is compared in the next step.
    if (!ClamshellPolicy::mustRestore(enabled, televisionAttached, quitting, batteryPercent, floor)) return;
    if (!ClamshellPolicy::needsSystemChange(enabled, allowedNow())) {
        if (log_) log_("clamshell: the lid-on-battery setting is already back (something else cleared it); nothing to ask");
        ChannelKeysSettings::clamshellEnabledByOrlen.write(defaults_, false);
        return;
    }
    // Ending our own hold cannot be refused.
    setDisableSleep(false, [this](bool) { ChannelKeysSettings::clamshellEnabledByOrlen.write(defaults_, false); });
}

}  // namespace orlen
