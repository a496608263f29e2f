/*
 * Runs a repeating check that measures how long the application has gone without use and asks the
 * host to quit past the limit. Each tick refreshes the place when its reading is old, gathers
 * signals from the host, the session and the preferences, and lets IdleQuitPolicy judge them: use
 * moves lastUsed_ to now, otherwise the time since then is held against the limit. Once a quit has
 * been asked for, later ticks do nothing. Call limitSeconds() before start(), as it sets both the
 * limit and the tick interval.
 */
#include "Television/IdleQuit.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/SessionIdle.hpp"

namespace orlen {

namespace {

std::optional<int> storedInt(const Defaults& defaults, const char* key) {
    const auto value = defaults.value(key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    const auto n = value->get<long long>();
    if (n < INT_MIN || n > INT_MAX) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

// log_ and network_ are built from options_ and time_, so those must stay declared before them in
// the class.
IdleQuit::IdleQuit(Defaults& defaults, IdleQuitHost& host, std::shared_ptr<Timeline> time, Options options)
    : defaults_(defaults),
      host_(host),
      time_(std::move(time)),
      options_(std::move(options)),
      log_(options_.logFolder / "idle.log", time_),
      network_(defaults_, options_.procRoot),
      lastUsed_(time_->monotonic()) {}

IdleQuit::~IdleQuit() { *alive_ = false; }

bool IdleQuit::standsDown() const {
    return !verifySeconds_ && options_.testInstance;
}

double IdleQuit::interval() const {
    if (!verifySeconds_) return 60;
    // A limit of 20 s ticks every 5 s; 2 s would give 0.5 and is held to 1.
    return std::clamp(*verifySeconds_ / 4, 1.0, 60.0);
}

int IdleQuit::minutes() const {
    return IdleQuitPolicy::minutes(place_, storedInt(defaults_, ChannelKeysSettings::autoQuitIdleMinutes.key()),
                                   storedInt(defaults_, ChannelKeysSettings::autoQuitIdleMinutesAway.key()));
}

std::string IdleQuit::placeWords() const {
    return place_ == IdleQuitPolicy::Place::home ? "at home" : "traveling";
}

std::string IdleQuit::minutesWords() const {
    const int m = minutes();
    return m > 0 ? std::to_string(m) + " min" : "never";
}

void IdleQuit::log(std::string_view message) const {
    Log::tagged("ORLEN_IDLE ", message);
    log_.write(message);
}

void IdleQuit::start() {
    if (running_) return;
    if (standsDown()) return;
    running_ = true;
    // A forced read leaves out the "now ..." line, because the start line below names the place
    // already.
    refreshPlace(true);
    log(std::string(verifySeconds_ ? "verify instance " : "") + "started (" + placeWords() + ", close after " +
        minutesWords() + " unused; " + (host_.frontmost() ? "opened in front" : "opened in the background") + ")");
    schedule();
}

void IdleQuit::schedule() {
    std::weak_ptr<bool> alive = alive_;
    timer_ = time_->after(interval(), [this, alive] {
        if (alive.expired()) return;
        // Re-arm first: a quitting tick() can then cancel the new timer, and nothing here uses
        // this object once tick() returns.
        schedule();
        tick();
    });
}

void IdleQuit::activationChanged() { lastUsed_ = time_->monotonic(); }

void IdleQuit::refreshPlace(bool force) {
    const double now = time_->monotonic();
    if (!force && placeReadAt_ && now - *placeReadAt_ < placeFreshFor) return;
    placeReadAt_ = now;
    const auto before = place_;
    place_ = IdleQuitPolicy::place(network_.currentRouter(), network_.homes());
    if (place_ != before && running_ && !force)
        log("now " + placeWords() + ": close after " + minutesWords() + " unused");
}

bool IdleQuit::libraryPlaying() {
    const auto library = host_.library();
    if (!library.playing || !library.hasItem) {
        lastPosition_.reset();
        return false;
    }
    if (!library.hasEngine || !library.position) {
        lastPosition_.reset();
        return true;
    }
    const double position = *library.position;
    // The same position as on the last tick means playback stands still and does not count as use;
    // a first reading has nothing to compare with and counts as playing.
    if (lastPosition_) {
        const bool moved = position != *lastPosition_;
        lastPosition_ = position;
        return moved;
    }
    lastPosition_ = position;
    return true;
}

IdleQuitPolicy::Signals IdleQuit::signals() {
    IdleQuitPolicy::Signals s;
    s.frontmost = host_.frontmost();
    if (options_.sessionIdle && options_.sessionIdle->available()) s.inputAgo = options_.sessionIdle->secondsSinceInput();
    if (!s.inputAgo) s.inputAgo = host_.ownInputAgo();
    // libraryPlaying() stores the position it reads, so an extra call to signals() between ticks
    // changes what the next tick compares with.
    s.libraryPlaying = libraryPlaying();
    const auto live = host_.liveWork();
    s.channelWatching = live.channelWatching;
    s.remoteAgo = live.remoteAgo;
    s.servingAgo = host_.servingAgo();
    s.television = host_.televisionActive();
    s.lidSettingHeld = ChannelKeysSettings::clamshellEnabledByOrlen.read(defaults_);
    return s;
}

void IdleQuit::tick() {
    if (quitAsked_) return;
    refreshPlace(false);
    const auto now = time_->monotonic();
    if (IdleQuitPolicy::inUse(signals())) {
        lastUsed_ = now;
        return;
    }
    const double idle = now - lastUsed_;
    std::string setting;
    if (verifySeconds_) {
        if (idle < *verifySeconds_) return;
        setting = std::to_string(static_cast<long long>(*verifySeconds_)) + " s (verify)";
    } else {
        const int m = minutes();
        // With 30 minutes chosen, this closes from 1800 s on; zero or less never closes.
        if (m < 1 || idle < m * 60.0) return;
        setting = std::to_string(m) + " min " + placeWords();
    }
    log("closing: unused for " + std::to_string(static_cast<long long>(idle / 60)) + " min (" +
        std::to_string(static_cast<long long>(idle)) + " s), setting " + setting);
    // The state is settled before quit() runs, so a tick reached from inside it returns at once.
    timer_.cancel();
    running_ = false;
    quitAsked_ = true;
    host_.quit();
}

}  // namespace orlen
