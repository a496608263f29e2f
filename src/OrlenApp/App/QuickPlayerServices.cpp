#include "App/QuickPlayerServices.hpp"

#include "App/FrontPlayers.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "OrlenApp/QuickPlayer/QuickWarmUp.hpp"
#include "OrlenMarkKit/OrlenPlayColorPref.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "QuickPlayer/QuickPlayerSettings.hpp"
#include "QuickPlayerVerify/QuickKeyVerify.hpp"

namespace orlen {

QuickPlayerServices::QuickPlayerServices(const EnvMap& environment, const std::filesystem::path& support)
    : verify_(QuickPlayerVerify::read(environment)),
      toolkitRenderer_(lookup(environment, "GSK_RENDERER")),
      toolkitDebug_(lookup(environment, "GDK_DEBUG")),
      timing_(std::make_shared<QuickTiming>(Clock::system(),
                                            QuickTiming::standard(support, verify_.timingReport, *Clock::system()))),
      registry_(Timeline::system(), timing_),
      resume_(support, Clock::system()) {
    NowPlayingBridge::Setup nowPlaying;
    // A test instance never takes the user's name.
    nowPlaying.busName =
        Mpris::busNameFor(NowPlayingBridge::playerName, OrlenEnvPolicy::isEphemeralInstance(environment));
    nowPlaying.players = [this] {
        std::vector<std::shared_ptr<NowPlayingHolder>> open;
        if (players_)
            for (auto& player : players_->players()) open.push_back(player);
        return open;
    };
    nowPlaying.raiseMain = [this] {
        if (launch_) launch_->showHub();
    };
    nowPlaying.front = [this](NowPlayingBridge::Command command) { return front_ && front_->desktop(command); };
    nowPlaying_ = std::make_unique<NowPlayingBridge>(Clock::system(), std::move(nowPlaying));
}

void QuickPlayerServices::start(Glib::RefPtr<Gtk::Application> app, const ShortcutStore& shortcuts,
                                qx::QXPopupPresenter& popups, Defaults& defaults, OrlenLiveWork& liveWork,
                                QuickLaunch::Hooks hub, FrontPlayers& front) {
    front_ = &front;
    QuickPlayerController::Services services;
    services.app = app;
    services.shortcuts = &shortcuts;
    services.popups = &popups;
    services.registry = &registry_;
    services.resume = &resume_.store();
    services.liveWork = &liveWork;
    services.clock = Clock::system();
    services.timing = timing_;
    services.verify = verify_;
    services.keyCheck = &QuickKeyVerify::run;
    services.toolkitRenderer = toolkitRenderer_;
    services.toolkitDebug = toolkitDebug_;
    services.volume = QuickPlayerSettings::volume.stored(defaults);
    services.makeEngine = [](const MPVEngine::Options& options) { return QuickPlayerEngine::make(options); };
    services.nowPlaying = [this](QuickPlayerController& player, bool began) {
        if (began) nowPlaying_->quickBegan(player.shared_from_this());
        else nowPlaying_->quickEnded(player);
    };
    services.saveVolume = [&defaults](double volume) { QuickPlayerSettings::volume.write(defaults, volume); };
    services.playColor = [&defaults] { return OrlenPlayColorPref::current(defaults).solid(); };
    // This build makes no diagnostics hub (the stand-in answers
    // "unavailable"), so neither usage events nor failures are counted.
    QuickPlayer::Hooks hooks;
    hooks.activePlayer = [this]() -> std::shared_ptr<QuickPlayerController> {
        for (auto& player : players_->players())
            if (!player->closing() && player->window().is_active()) return player;
        return nullptr;
    };
    players_ = std::make_unique<QuickPlayer>(std::move(services), std::move(hooks));

    hub.open = [this](std::vector<std::filesystem::path> files) { players_->open(files); };
    hub.mark = [this](const std::string& line) { timing_->mark(line); };
    launch_ = std::make_unique<QuickLaunch>(std::move(hub), verify_.headless);
}

void QuickPlayerServices::warmUp() { QuickWarmUp::start(timing_); }

void QuickPlayerServices::open(const std::vector<std::string>& paths) {
    if (!launch_) return;
    std::vector<QuickLaunch::Item> items;
    for (const auto& path : paths) items.push_back({path, path});
    launch_->received(items);
}

}  // namespace orlen
