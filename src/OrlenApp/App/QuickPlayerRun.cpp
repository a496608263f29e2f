/*
 * Wires the Quick Player together in one constructor: it fills the controllers' services from what
 * the launch made earlier, builds the players' entry point from them, then builds the launch
 * record whose hook opens files in those players. The defaults, shortcuts, popups, live work and
 * earlier services are kept as raw pointers or captured references, so they must outlive the
 * players made here.
 */
#include "App/QuickPlayerRun.hpp"

#include <stdexcept>

#include "App/QuickPlayerServices.hpp"
#include "OrlenMarkKit/OrlenPlayColorPref.hpp"
#include "Platform/Defaults.hpp"
#include "QuickPlayer/QuickPlayerSettings.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "QuickPlayerVerify/QuickKeyVerify.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

QuickPlayerRun::QuickPlayerRun(Parts parts) : front_(parts.front) {
    // Checked before anything is built, so a null clock fails here and not later inside a player.
    if (!parts.clock) throw std::invalid_argument("Quick Player: a clock is required");
    QuickPlayerServices& made = parts.services;
    QuickPlayerController::Services services;
    services.app = parts.app;
    services.shortcuts = &parts.shortcuts;
    services.popups = &parts.popups;
    services.registry = &made.registry();
    services.resume = &made.resumeStore();
    services.liveWork = &parts.liveWork;
    services.clock = parts.clock;
    services.timing = made.timing();
    services.verify = made.verify();
    services.keyCheck = &QuickKeyVerify::run;
    services.toolkitRenderer = made.toolkitRenderer();
    services.toolkitDebug = made.toolkitDebug();
    Defaults& defaults = parts.defaults;
    services.volume = QuickPlayerSettings::volume.stored(defaults);
    services.makeEngine = [](const MPVEngine::Options& options) { return QuickPlayerEngine::make(options); };
    // shared_from_this() throws unless a shared_ptr already owns the player, so a player cannot
    // report its beginning from its own constructor.
    services.nowPlaying = [&nowPlaying = made.nowPlaying()](QuickPlayerController& player, bool began) {
        if (began) nowPlaying.quickBegan(player.shared_from_this());
        else nowPlaying.quickEnded(player);
    };
    services.saveVolume = [&defaults](double volume) { QuickPlayerSettings::volume.write(defaults, volume); };
    services.playColor = [&defaults] { return OrlenPlayColorPref::current(defaults).solid(); };
    // This build makes no diagnostics hub (the stand-in answers
    // "unavailable"), so neither usage events nor failures are counted.
    QuickPlayer::Hooks hooks;
    // The first player that is not closing and whose window is active is chosen; without one the
    // answer is null.
    hooks.activePlayer = [this]() -> std::shared_ptr<QuickPlayerController> {
        for (auto& player : players_->players())
            if (!player->closing() && player->window().is_active()) return player;
        return nullptr;
    };
    players_ = std::make_unique<QuickPlayer>(std::move(services), std::move(hooks));

    // The `open` and `mark` set below replace whatever the caller's hub held there; its other
    // hooks pass through unchanged.
    QuickLaunch::Hooks hub = std::move(parts.hub);
    hub.open = [this](std::vector<std::filesystem::path> files) { players_->open(files); };
    hub.mark = [timing = made.timing()](const std::string& line) { timing->mark(line); };
    launch_ = std::make_unique<QuickLaunch>(std::move(hub), made.verify().headless);
}

}  // namespace orlen
