/*
 * Turns mode changes, remote commands, picks, channel steps and pointer moves into two flags:
 * collapsed (closed beside the content) and hovering (shown over it for the moment). Reveals that
 * end by themselves share one timer, hide_, so starting one replaces the last, and its check looks
 * at the remote hold again before it hides anything. start() reads the preferences before it
 * registers the observers; later preference writes come back through preferencesChanged() on the
 * main thread.
 */
#include "Rail/RailState.hpp"

#include <algorithm>

#include "ChannelKeys/RailHold.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailSettings.hpp"

namespace orlen {

namespace {

bool isMode(const std::string& m) { return m == "always" || m == "home" || m == "autohide"; }
}  // namespace

RailState::RailState(Defaults& defaults, NotificationCenter& notifications, Overrides overrides, RailFocus& focus,
                     std::shared_ptr<Timeline> time)
    : defaults_(defaults), notifications_(notifications), overrides_(std::move(overrides)), focus_(focus),
      time_(std::move(time)),
      peekUntil_(RailHold::distantPast), remoteUntil_(RailHold::distantPast) {
    start();
}

RailState::~RailState() {
    *life_ = false;
    // The callbacks test whether this token has expired, not its value, so it is the reset that
    // silences timers, notifications and posted preference changes.
    life_.reset();
    hide_.cancel();
}

std::string RailState::storedMode(const std::optional<std::string>& forcedMode, const Defaults& defaults) {
    if (forcedMode) return *forcedMode;
    // A stored text that is no known mode falls through to the older flag: "dock" with the flag
    // true gives "always", with it false "home".
    if (auto stored = RailSettings::sidebarMode.stored(defaults); stored && isMode(*stored)) return *stored;
    return RailSettings::railPinned.read(defaults) ? "always" : RailSettings::sidebarMode.fallback();
}

bool RailState::peekEnabled(const Defaults& defaults) { return RailSettings::railPeekOnStep.read(defaults); }

void RailState::start() {
    closedStyle_ = RailSettings::railClosedStyle.read(defaults_);
    mode_ = storedMode(overrides_.mode, defaults_);

    if (forced() == std::optional<std::string>("strip")) {
        pinned_ = false;
        collapsed = true;
    } else if (forced() == std::optional<std::string>("hover")) {
        pinned_ = false;
        collapsed = true;
        hovering = true;
    } else if (forced() == std::optional<std::string>("pinned")) {
        pinned_ = true;
    } else {
        pinned_ = RailSettings::railPinned.read(defaults_);
    }
    // Brings the older flag in line with the mode. The observer below is not registered yet, so
    // this write does not come back to preferencesChanged().
    if (!forced()) setPinned(mode_.get() == "always");
    if (mode_.get() == "autohide") collapsed = true;

    std::weak_ptr<bool> weak = life_;
    remoteWantsToken_ = notifications_.observe(
        remoteWants,
        [weak, this](const Notification&) {
            if (!weak.expired()) revealForRemote(remoteRevealSeconds);
        },
        NotificationCenter::Delivery::MainLoop);
    // Any writer of any preference; observers run on the writing thread.
    preferencesToken_ = defaults_.observe("", [weak, this](const std::string&, const auto&) {
        if (MainQueue::isMainThread()) {
            if (!weak.expired()) preferencesChanged();
            return;
        }
        // The state may be gone by the time the main queue gets here, so the token is tested on
        // arrival.
        MainQueue::post([weak, this] {
            if (!weak.expired()) preferencesChanged();
        });
    });
}

void RailState::preferencesChanged() {
    auto style = RailSettings::railClosedStyle.read(defaults_);
    if (style != closedStyle_.get()) closedStyle_ = style;
    if (overrides_.mode) return;
    auto stored = storedMode(std::nullopt, defaults_);
    // setMode() assigns mode_ before it writes, so the observer call caused by its own write finds
    // the two equal and stops here.
    if (stored != mode_.get()) setMode(stored);
}

void RailState::setPinned(bool pinned) {
    pinned_ = pinned;
    if (!forced()) RailSettings::railPinned.write(defaults_, pinned);
    if (pinned) {
        collapsed = false;
        hovering = false;
    }
}

void RailState::setMode(std::string mode) {
    mode_ = std::move(mode);
    if (!forced() && !overrides_.mode) RailSettings::sidebarMode.write(defaults_, mode_.get());
    bool always = mode_.get() == "always";
    // Only a change of pinned_ runs setPinned(), so setting "always" on a sidebar that is pinned
    // but closed leaves it closed.
    if (pinned_.get() != always) setPinned(always);
    if (mode_.get() == "autohide") {
        collapsed = true;
        hovering = false;
    } else if (mode_.get() == "home") {
        collapsed = false;
        hovering = false;
    }
}

// From "autohide" this goes to "always", and the next call goes to "home", not back to "autohide".
void RailState::togglePin() { setMode(mode_.get() == "always" ? "home" : "always"); }

void RailState::replaceHide(double delay, std::function<void()> check) {
    std::weak_ptr<bool> weak = life_;
    hide_ = time_->after(std::max(delay, 0.0), [weak, check = std::move(check)] {
        if (!weak.expired()) check();
    });
}

void RailState::scheduleHide(double at) {
    // The margin puts the check just past the deadline: a reveal of 12 s is checked after 12.05 s,
    // when t >= remoteUntil_ holds.
    replaceHide(std::max(at - now(), 0.0) + hideMargin, [this] {
        double t = now();
        if (!remoteFocusHeld_.get() && t >= peekUntil_ && t >= remoteUntil_) hovering = false;
    });
}

bool RailState::remoteToggle(bool onChannel) {
    if (forced()) return false;
    if (collapsed.get() && !hovering.get()) {
        remoteFocusHeld_ = true;
        hide_.cancel();
        auto how = RailHold::toggle(false, onChannel);
        if (how == RailHold::Toggle::openFloating && !pinned_.get()) hovering = true;
        else collapsed = false;  // a pinned sidebar opens in its place
        return true;
    }
    focus_.key = std::nullopt;
    remoteUntil_ = RailHold::distantPast;
    close();
    return false;
}

void RailState::revealForRemote(double seconds) {
    if (forced()) return;
    // A pinned sidebar needs no more than this: it opens in its place and gets no deadline.
    collapsed = false;
    if (pinned_.get()) return;
    hovering = true;
    remoteUntil_ = now() + seconds;
    scheduleHide(remoteUntil_);
}

void RailState::close() {
    remoteFocusHeld_ = false;
    hovering = false;
    collapsed = true;
}

void RailState::notePick() {
    if (forced()) return;
    remoteFocusHeld_ = false;
    focus_.key = std::nullopt;
    // Decided before remoteUntil_ is reset, because the decision takes the old deadline. The reset
    // must still come before scheduleHide(): with a reveal until 112 and a hide at 105, the check
    // at 105.05 would find 112 ahead and leave the sidebar floating.
    auto decision = RailHold::afterPick(now(), peekUntil_, remoteUntil_, pinned_.get());
    remoteUntil_ = RailHold::distantPast;  // a remote reveal never outlives a pick
    if (pinned_.get()) return;
    collapsed = true;
    hide_.cancel();
    hovering = decision.floats;
    if (decision.floats) scheduleHide(*decision.hideAt);
}

void RailState::peek(double seconds) {
    if (!peekEnabled(defaults_) || pinned_.get()) return;
    const double length = overrides_.peekSeconds.value_or(seconds);
    // Each step moves the deadline and replaces the timer, so quick steps keep the sidebar out
    // until the last one's time has passed. collapsed is left alone, so a closed sidebar only
    // floats.
    peekUntil_ = now() + length;
    hovering = true;
    replaceHide(length + hideMargin, [this] {
        if (!remoteFocusHeld_.get() && now() >= peekUntil_) hovering = false;
    });
}

void RailState::holdForRemoteFocus() {
    if (forced()) return;
    remoteFocusHeld_ = true;
    // A sidebar that already floats goes on floating; in any other state it is opened beside the
    // content.
    if (!(collapsed.get() && hovering.get())) collapsed = false;
    hide_.cancel();
    if (!pinned_.get()) hovering = true;
}

void RailState::releaseRemoteFocus() {
    if (forced()) return;
    remoteFocusHeld_ = false;
    if (!pinned_.get()) hover(false, remoteReleaseLinger);
}

void RailState::hover(bool on, double linger) {
    if (forced()) return;
    // Coming back within the linger cancels the pending hide; an entering pointer leaves no timer
    // behind.
    hide_.cancel();
    if (on) {
        hovering = true;
        return;
    }
    replaceHide(linger, [this] {
        if (!remoteFocusHeld_.get()) hovering = false;
    });
}

}  // namespace orlen
