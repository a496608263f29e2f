#include "App/FrontPlayers.hpp"

#include "ChannelModel/ChannelState.hpp"
#include "MediaEngine/MPVEngine.hpp"
#include "MediaShell/ShellState.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"

namespace orlen {

// The shell's item, played by the host view that attached last; `music`
// names the track's surface. Paused is the shell's flag, as the library's own
// controls read it.
class FrontPlayers::Library final : public FrontPlayer {
public:
    Library(ShellState& shell, MPVHostRegistry& hosts) : shell_(shell), hosts_(hosts) {}
    bool music = false;

    Reading reading() const override {
        Reading r;
        r.surface = FrontRule::surfaceName(music ? FrontRule::Surface::music : FrontRule::Surface::libraryPlayer);
        if (const auto& item = shell_.nowPlaying.get()) r.title = item->entry.title;
        if (auto* host = hosts_.current()) r.position = host->position();
        r.paused = !shell_.isPlaying.get();
        return r;
    }
    void togglePause() override { shell_.isPlaying = !shell_.isPlaying.get(); }
    void seekBy(double seconds) override {
        auto* host = hosts_.current();
        if (MPVEngine* engine = host ? host->engine() : nullptr) engine->seekBy(seconds);
    }
    bool takesDpad() const override { return !music; }

private:
    ShellState& shell_;
    MPVHostRegistry& hosts_;
};

// A Quick Player window, driven as its own keys drive it.
class FrontPlayers::Quick final : public FrontPlayer {
public:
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
    void seekBy(double seconds) override { player->perform(QuickKeyMap::Action::seek(seconds)); }
    bool takesDpad() const override { return true; }
};

FrontPlayers::FrontPlayers(Sources sources)
    : sources_(std::move(sources)),
      library_(std::make_unique<Library>(sources_.shell, sources_.hosts)),
      quick_(std::make_unique<Quick>()) {}

FrontPlayers::~FrontPlayers() = default;

std::shared_ptr<QuickPlayerController> FrontPlayers::quickPlayer(bool focused) const {
    if (!sources_.quickPlayers) return nullptr;
    const auto open = sources_.quickPlayers();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const auto& p = *it;
        if (!p || p->closing() || !p->shown()) continue;
        if (!focused || p->window().is_active()) return p;
    }
    return nullptr;
}

FrontRule::Facts FrontPlayers::facts() const {
    FrontRule::Facts f;
    f.quickPlayerFocused = quickPlayer(true) != nullptr;
    f.quickPlayerOpen = quickPlayer(false) != nullptr;
    f.channelPageShown = sources_.channels.active.get() && sources_.channels.showingChannels.get() &&
                         sources_.page && sources_.page();
    if (const auto& item = sources_.shell.nowPlaying.get())
        f.libraryItem = item->entry.kind == "video" ? FrontRule::LibraryItem::video : FrontRule::LibraryItem::audio;
    return f;
}

FrontPlayer* FrontPlayers::inFront() {
    const FrontRule::Facts f = facts();
    switch (FrontRule::choose(f)) {
        case FrontRule::Surface::quickPlayer:
            quick_->player = quickPlayer(f.quickPlayerFocused);
            return quick_->player ? quick_.get() : nullptr;
        case FrontRule::Surface::libraryPlayer:
        case FrontRule::Surface::music:
            library_->music = f.libraryItem == FrontRule::LibraryItem::audio;
            return library_.get();
        case FrontRule::Surface::none:
        case FrontRule::Surface::channelPage: break;
    }
    quick_->player = nullptr;
    return nullptr;
}

}  // namespace orlen
