/*
 * Feeds one MPRIS service from two sources and turns the desktop's calls into commands. The weak
 * pointer to the holding player is the switch: while it locks, the library handlers stay silent,
 * and raising and position reads go to that player. Library changes publish at once with the value
 * the signal carries, while a player's changes are queued on the main queue and read from its
 * model later. Both ways share the last item and its track path; the last published position
 * belongs to the holder alone and is dropped whenever the holder changes.
 */
#include "OrlenApp/QuickPlayer/NowPlayingBridge.hpp"

#include <cmath>

#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {

std::int64_t microseconds(double seconds) {
    // NaN, infinity, zero and negative times all become 0, so 1.5 gives 1500000 and -2 gives 0.
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return std::llround(seconds * 1e6);
}

}  // namespace

NowPlayingBridge::NowPlayingBridge(std::shared_ptr<Clock> clock, Setup setup)
    : clock_(std::move(clock)), setup_(std::move(setup)) {}

// The flag falls first so that a publish still queued returns before it touches a member. The
// connections are cut because their handlers capture this object, while the signals belong to
// models and shell state that may live on.
NowPlayingBridge::~NowPlayingBridge() {
    *alive_ = false;
    unwatch();
    for (auto& c : libraryWatch_) c.disconnect();
}

Mpris& NowPlayingBridge::service() {
    if (!service_) {
        Mpris::Setup s;
        s.busName = setup_.busName;
        s.address = setup_.busAddress;
        s.identity = identity;
        s.desktopEntry = desktopEntry;
        s.minimumRate = minimumRate;
        s.maximumRate = maximumRate;
        // The base is private, so the conversion has to happen here: inside make_unique it would
        // not be accessible.
        Mpris::Player& self = *this;
        service_ = std::make_unique<Mpris>(self, std::move(s));
    }
    return *service_;
}

void NowPlayingBridge::install(ShellState& state, MusicQueue* music) {
    if (state_) return;
    service();
    state_ = &state;
    music_ = music;
    // The new value arrives before it is stored: each change publishes the
    // latest pair, the other half read as it stands.
    libraryWatch_.push_back(state.nowPlaying.willSet.connect([this](const std::optional<UnifiedItem>& item) {
        if (!quick_.lock()) publish(item, state_->isPlaying.get());
    }));
    libraryWatch_.push_back(state.isPlaying.willSet.connect([this](bool playing) {
        if (!quick_.lock()) publish(state_->nowPlaying.get(), playing);
    }));
    // The handlers see only later changes, so what is already playing is published by hand.
    if (!quick_.lock()) publish(state.nowPlaying.get(), state.isPlaying.get());
}

int NowPlayingBridge::route(Command command) {
    int status = success;
    if (setup_.front) {
        // The command path's answer is final: a refusal gives noActionableItem and does not fall
        // through to the holder or the library.
        status = setup_.front(command) ? success : noActionableItem;
    } else if (auto player = quick_.lock()) {
        switch (command) {
            // Play and pause set a fixed state, so repeating one is harmless. These calls return
            // nothing, so the status stays success whatever the player does.
            case Command::play: player->setPaused(false); break;
            case Command::pause: player->setPaused(true); break;
            case Command::toggle: player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::playPause)); break;
            case Command::next: player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::nextFile)); break;
            case Command::previous:
                player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::previousFile));
                break;
        }
    } else if (!state_) {
        status = noActionableItem;
    } else {
        switch (command) {
            case Command::play: state_->isPlaying = true; break;
            case Command::pause: state_->isPlaying = false; break;
            case Command::toggle: state_->isPlaying = !state_->isPlaying.get(); break;
            case Command::next:
                if (music_) music_->next();
                else status = noActionableItem;
                break;
            case Command::previous:
                if (music_) music_->previous();
                else status = noActionableItem;
                break;
        }
    }
    lastStatus_ = status;
    return status;
}

void NowPlayingBridge::quickBegan(const std::shared_ptr<NowPlayingHolder>& player) {
    service();
    // A repeated claim by the holder leaves its connections and last position alone; connecting
    // again would run each handler twice.
    if (!player || quick_.lock() == player) return;
    unwatch();
    quick_ = player;
    lastElapsed_.reset();
    auto& model = player->model();
    // The value passed in is ignored because the model does not hold it yet; the queued publish
    // reads the model after it has been stored.
    auto later = [this](const auto&) { scheduleQuickPublish(); };
    quickWatch_.push_back(model.title.willSet.connect(later));
    quickWatch_.push_back(model.subtitle.willSet.connect(later));
    quickWatch_.push_back(model.duration.willSet.connect(later));
    quickWatch_.push_back(model.paused.willSet.connect(later));
    quickWatch_.push_back(model.speed.willSet.connect(later));
    quickWatch_.push_back(model.eof.willSet.connect(later));
    quickWatch_.push_back(model.position.willSet.connect([this](double p) { quickPositionMoved(p); }));
    scheduleQuickPublish();
}

void NowPlayingBridge::quickEnded(const NowPlayingHolder& player) {
    auto current = quick_.lock();
    // The holder is known only through a weak pointer, so a shared owner must still exist during
    // this call for the handover to happen.
    if (!current || current.get() != &player) return;
    unwatch();
    quick_.reset();
    lastElapsed_.reset();
    if (setup_.players) {
        auto open = setup_.players();
        // The list is oldest first, so it is walked backwards: with A, B and C open and C ending,
        // B is asked before A. The ending player may still be listed and is skipped.
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            auto& other = *it;
            if (!other || other.get() == &player || !other->shown() || other->closing() || !other->claimsNowPlaying())
                continue;
            quickBegan(other);
            return;
        }
    }
    if (state_) publish(state_->nowPlaying.get(), state_->isPlaying.get());
    else clear();
}

void NowPlayingBridge::unwatch() {
    for (auto& c : quickWatch_) c.disconnect();
    quickWatch_.clear();
}

void NowPlayingBridge::scheduleQuickPublish() {
    if (quickPublishPending_) return;
    quickPublishPending_ = true;
    MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        // Cleared before publishing, so a change made during the publish can queue another. The
        // holder is looked up now, so a handover since queueing publishes the new one.
        quickPublishPending_ = false;
        if (auto player = quick_.lock()) publishQuick(*player);
    });
}

void NowPlayingBridge::quickPositionMoved(double position) {
    if (!lastElapsed_) return scheduleQuickPublish();
    // Published at 10 s with rate 2, the position is expected at 16 s three seconds later: 17 is
    // let pass, 18 strays by 2 and publishes.
    double expected = lastElapsed_->position + lastElapsed_->rate * (clock_->monotonic() - lastElapsed_->at);
    if (std::abs(position - expected) > strayLimit) scheduleQuickPublish();
}

Mpris::State NowPlayingBridge::quickState(QuickPlayerModel& model, const std::string& trackId) const {
    Mpris::State s;
    bool stopped = model.paused.get() || model.eof.get();
    s.status = stopped ? Mpris::Status::paused : Mpris::Status::playing;
    // MPRIS allows no rate 0: the rate stays the player's speed and the
    // status tells that it stopped.
    double speed = model.speed.get();
    // A speed that is zero, negative or not finite is published as 1.
    s.rate = std::isfinite(speed) && speed > 0 ? speed : 1.0;
    s.track.trackId = trackId;
    s.track.title = model.title.get();
    if (model.duration.get() > 0) s.track.lengthUs = microseconds(model.duration.get());
    return s;
}

void NowPlayingBridge::publishQuick(NowPlayingHolder& player) {
    auto& model = player.model();
    // The item is the player and what it plays (its title and place in the
    // playlist).
    std::string item = "quick " + std::to_string(reinterpret_cast<std::uintptr_t>(&player)) + "\n" +
                       model.title.get() + "\n" + model.subtitle.get().value_or("");
    // Must be compared before trackIdFor, which overwrites lastItem_; afterwards every item would
    // look the same. A new item starting elsewhere is thus not taken for a seek.
    bool sameItem = item == lastItem_;
    auto state = quickState(model, trackIdFor(item));
    double now = clock_->monotonic();
    double position = model.position.get();
    bool jumped = false;
    if (lastElapsed_ && sameItem) {
        double expected = lastElapsed_->position + lastElapsed_->rate * (now - lastElapsed_->at);
        jumped = std::abs(position - expected) > strayLimit;
    }
    service().publish(state);
    if (jumped) service().seeked(microseconds(position));
    bool stopped = model.paused.get() || model.eof.get();
    // A stopped player is stored with rate 0, though its speed was published. Otherwise two
    // seconds of pause at speed 1 would count as a stray of 2 s.
    lastElapsed_ = Elapsed{position, now, stopped ? 0.0 : state.rate};
}

Mpris::State NowPlayingBridge::libraryState(const std::optional<UnifiedItem>& item, bool playing,
                                            const MusicQueue* music, const std::string& trackId) {
    Mpris::State s;
    if (!item) return s;
    s.status = playing ? Mpris::Status::playing : Mpris::Status::paused;
    s.track.trackId = trackId;
    s.track.title = item->entry.title;
    auto current = music ? music->current() : std::nullopt;
    // Track details are used only when the queue's current track is this very item; otherwise the
    // entry's title stands and the peer fills the artist.
    if (current && current->id() == item->entry.id) {
        s.track.title = current->title();
        for (const auto& group : music->albumList()) {
            bool found = false;
            for (const auto& track : group.tracks())
                if (track.id() == current->id()) {
                    found = true;
                    break;
                }
            if (!found) continue;
            // The track's own artist wins over the album's. A track found in no album keeps its
            // title but gets neither artist nor album.
            s.track.artist = current->artist() ? *current->artist() : group.artist();
            s.track.album = group.title();
            // The address alone goes out: the desktop fetches the cover, so a
            // slow or dead artwork host never holds up this loop.
            if (group.artworkURL()) s.track.artUrl = *group.artworkURL();
            break;
        }
    } else {
        s.track.artist = "from " + item->peer;
    }
    return s;
}

void NowPlayingBridge::publish(const std::optional<UnifiedItem>& item, bool playing) {
    if (!item) return clear();
    // The prefix keeps library keys apart from player keys, and the peer separates equal ids from
    // different peers.
    std::string key = "library " + item->peer + "\n" + item->entry.id;
    service().publish(libraryState(item, playing, music_, trackIdFor(key)));
}

void NowPlayingBridge::clear() {
    // Forgetting the item means that the same one gets a new path when it returns.
    lastItem_.clear();
    lastTrackId_ = Mpris::noTrack;
    service().publish(Mpris::State{});
}

std::string NowPlayingBridge::trackIdFor(const std::string& item) {
    // Only the last item is remembered: A, A, B, A gives paths ending in 1, 1, 2, 3.
    if (item != lastItem_) {
        lastItem_ = item;
        lastTrackId_ = trackPrefix + std::to_string(++tracks_);
    }
    return lastTrackId_;
}

void NowPlayingBridge::raise() {
    if (auto player = quick_.lock()) return player->raise();
    if (setup_.raiseMain) setup_.raiseMain();
}

// The status is not passed back to the desktop; route keeps it for lastStatus.
void NowPlayingBridge::call(Mpris::Method method) {
    switch (method) {
        case Mpris::Method::play: route(Command::play); break;
        case Mpris::Method::pause: route(Command::pause); break;
        case Mpris::Method::playPause: route(Command::toggle); break;
        case Mpris::Method::next: route(Command::next); break;
        case Mpris::Method::previous: route(Command::previous); break;
    }
}

std::int64_t NowPlayingBridge::positionUs() {
    if (auto player = quick_.lock()) return microseconds(player->model().position.get());
    return 0;  // library items publish no elapsed time
}

}  // namespace orlen
