/*
 * Decides which player a key, menu item or remote command acts on and translates the command into
 * that player's own calls. facts() takes a snapshot of the windows and the shell, FrontRule turns
 * it into one surface, and inFront() returns one of two long-lived adapters prepared for that
 * surface. Because the adapters are reused, a later inFront() call can change what an earlier
 * pointer stands for. Channel pages have no adapter; their commands go through page().
 */
#include "App/FrontPlayers.hpp"

#include <algorithm>

#include "ChannelModel/ChannelState.hpp"
#include "MediaShell/ShellState.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

// The shell's item, played by the host view that attached last; `music`
// names the track's surface. Paused is the shell's flag, as the library's own
// controls read it.
class FrontPlayers::Library final : public FrontPlayer {
public:
    Library(ShellState& shell, MPVHostRegistry& hosts, std::function<MusicQueue*()> queue,
            std::function<void()> fullScreen)
        : shell_(shell), hosts_(hosts), queue_(std::move(queue)), fullScreen_(std::move(fullScreen)) {}
    // Set by inFront() before the adapter is handed out. It decides the surface name, whether
    // skips reach the queue and whether the D-pad is taken.
    bool music = false;

    Reading reading() const override {
        Reading r;
        r.surface = FrontRule::surfaceName(music ? FrontRule::Surface::music : FrontRule::Surface::libraryPlayer);
        // With no item the title, and with no host view the position, keep the Reading's defaults.
        if (const auto& item = shell_.nowPlaying.get()) r.title = item->entry.title;
        if (auto* host = hosts_.current()) r.position = host->position();
        r.paused = !shell_.isPlaying.get();
        return r;
    }
    void togglePause() override { shell_.isPlaying = !shell_.isPlaying.get(); }
    void setPaused(bool paused) override { shell_.isPlaying = !paused; }
    // Through the host view: given while its engine is being made, they
    // wait for it.
    void seekBy(double seconds) override {
        if (auto* host = hosts_.current()) host->seekBy(seconds);
    }
    void nudgeSpeed(int direction) override {
        auto* host = hosts_.current();
        if (!host) return;
        // The new speed is worked out from the value the host passes to the function, so nothing
        // read earlier can go stale while the engine is being made.
        host->changeLevel(
            MPVHostView::Level::speed,
            [direction](double speed) {
                // Direction 0 means normal speed whatever the current one is; -1 asks for a step
                // of -0.25 and 1 for a step of 0.25.
                return direction == 0 ? 1.0 : ShortcutStore::nextSpeed(speed, 0.25 * direction);
            },
            direction == 0);
    }
    void toggleFullscreen() override {
        if (fullScreen_) fullScreen_();
    }
    void nudgeVolume(int direction) override {
        if (auto* host = hosts_.current())
            host->changeLevel(MPVHostView::Level::volume, [direction](double volume) {
                // A nudge past either end stops there: a sum of 103 becomes 100 and one of -2
                // becomes 0.
                return std::clamp(volume + QuickKeyMap::volumeStep * direction, 0.0, 100.0);
            });
    }
    // Leaving the library player ends its playback and reports true, while the Quick adapter below
    // declines with false.
    bool leave() override {
        shell_.stopPlaying();
        return true;
    }
    bool skipItem(int direction) override {
        // The queue is asked for at each skip, and only for a track. A film, or a program without
        // a music library, returns false, so nothing is skipped.
        MusicQueue* queue = music && queue_ ? queue_() : nullptr;
        if (!queue) return false;
        if (direction > 0) queue->next();
        else queue->previous();
        return true;
    }
    bool takesDpad() const override { return !music; }

private:
    ShellState& shell_;
    MPVHostRegistry& hosts_;
    std::function<MusicQueue*()> queue_;
    std::function<void()> fullScreen_;
};

// A Quick Player window, driven as its own keys drive it.
class FrontPlayers::Quick final : public FrontPlayer {
public:
    // inFront() fills this before handing the adapter out, and the methods use it without a null
    // check. It shares ownership, so the controller stays alive while it is held here.
    std::shared_ptr<QuickPlayerController> player;

    Reading reading() const override {
        Reading r;
        r.surface = FrontRule::surfaceName(FrontRule::Surface::quickPlayer);
        QuickPlayerModel& model = player->model();
        r.title = model.title.get();
        r.position = model.position.get();
        r.paused = model.paused.get();
        return r;
    }
    void togglePause() override { player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::playPause)); }
    void setPaused(bool paused) override { player->setPaused(paused); }
    void seekBy(double seconds) override { player->perform(QuickKeyMap::Action::seek(seconds)); }
    void nudgeSpeed(int direction) override {
        using A = QuickKeyMap::Action;
        // Direction 0 becomes the reset action; -1 becomes a speed action of -0.25 and 1 one of
        // 0.25.
        player->perform(direction == 0 ? A::of(A::Kind::speedReset) : A::speed(0.25 * direction));
    }
    void toggleFullscreen() override { player->perform(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::fullscreen)); }
    void nudgeVolume(int direction) override {
        player->perform(QuickKeyMap::Action::volume(QuickKeyMap::volumeStep * direction));
    }
    bool leave() override { return false; }
    bool skipItem(int direction) override {
        using A = QuickKeyMap::Action;
        // A direction of zero counts as backwards, as in the library adapter. True means the
        // command was passed on, not that another file existed.
        player->perform(A::of(direction > 0 ? A::Kind::nextFile : A::Kind::previousFile));
        return true;
    }
    bool takesDpad() const override { return true; }
};

// library_ is built from sources_, not from the parameter, whose functions have been moved out by
// then. This relies on sources_ being declared first.
FrontPlayers::FrontPlayers(Sources sources)
    : sources_(std::move(sources)),
      library_(std::make_unique<Library>(sources_.shell, sources_.hosts, sources_.music, sources_.toggleFullScreen)),
      quick_(std::make_unique<Quick>()) {}

FrontPlayers::~FrontPlayers() = default;

std::shared_ptr<QuickPlayerController> FrontPlayers::quickPlayer(bool focused) const {
    if (!sources_.quickPlayers) return nullptr;
    const auto open = sources_.quickPlayers();
    // Walking backwards meets the newest window first. When focus is required, a newer window
    // without it is passed over for an older active one.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const auto& p = *it;
        // Null entries, windows on their way out and windows that are not shown can't be the
        // target.
        if (!p || p->closing() || !p->shown()) continue;
        if (!focused || p->window().is_active()) return p;
    }
    return nullptr;
}

FrontRule::Facts FrontPlayers::facts() const {
    FrontRule::Facts f;
    // The two answers differ when a shown Quick Player lies in the background: focused is then
    // false and open is true.
    f.quickPlayerFocused = quickPlayer(true) != nullptr;
    f.quickPlayerOpen = quickPlayer(false) != nullptr;
    // All of these must hold, so a channel that is still active while the library is showing does
    // not count as a page in front.
    f.channelPageShown = sources_.channels.active.get() && sources_.channels.showingChannels.get() &&
                         sources_.page && sources_.page();
    // Any kind other than exactly "video" counts as audio. Without an item, libraryItem keeps its
    // default.
    if (const auto& item = sources_.shell.nowPlaying.get())
        f.libraryItem = item->entry.kind == "video" ? FrontRule::LibraryItem::video : FrontRule::LibraryItem::audio;
    return f;
}

FrontPlayer* FrontPlayers::inFront() {
    const FrontRule::Facts f = facts();
    switch (FrontRule::choose(f)) {
        case FrontRule::Surface::quickPlayer:
            // The facts say only that such a player exists, so it is looked up again with the same
            // focus condition. A null result is answered as no player.
            quick_->player = quickPlayer(f.quickPlayerFocused);
            return quick_->player ? quick_.get() : nullptr;
        case FrontRule::Surface::libraryPlayer:
        case FrontRule::Surface::music:
            // Both surfaces share one adapter, so the flag is refreshed on each call from the same
            // facts that made the choice.
            library_->music = f.libraryItem == FrontRule::LibraryItem::audio;
            return library_.get();
        case FrontRule::Surface::none:
        case FrontRule::Surface::channelPage: break;
    }
    // Reached when no player is chosen: letting go of the controller keeps the idle adapter from
    // prolonging its life.
    quick_->player = nullptr;
    return nullptr;
}

bool FrontPlayers::page(FrontCommand::Kind kind) {
    using K = FrontCommand::Kind;
    // The page toggles: an explicit play or pause, and the items of a list,
    // are the program's own players' alone.
    if (kind == K::play || kind == K::pause || kind == K::next || kind == K::previous) return false;
    // The page may be null here. True says that this kind of command belongs to a page, not that
    // the page acted on it.
    OrlenMenu::tile(std::string(FrontCommand::name(kind)), sources_.page ? sources_.page() : nullptr);
    return true;
}

bool FrontPlayers::desktop(NowPlayingBridge::Command command) {
    using C = NowPlayingBridge::Command;
    using K = FrontCommand::Kind;
    switch (command) {
        case C::play: return run(K::play).taken;
        case C::pause: return run(K::pause).taken;
        case C::toggle: return run(K::playPause).taken;
        case C::next: return run(K::next).taken;
        case C::previous: return run(K::previous).taken;
    }
    return false;
}

bool FrontPlayers::take(const std::string& action) {
    auto kind = FrontCommand::named(action);
    if (!kind) return false;
    // Tests the surface and not taken, as desktop() does, so the answer tells whether something
    // was in front rather than whether it acted.
    return run(*kind).surface != FrontRule::Surface::none;
}

double FrontPlayers::shortStep() {
    // The first of the user's skips serves as the short one; an empty list gives 10 seconds.
    const auto& steps = sources_.shortcuts.seek();
    return steps.empty() ? 10.0 : steps.front();
}

}  // namespace orlen
