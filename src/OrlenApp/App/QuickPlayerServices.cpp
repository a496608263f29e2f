/*
 * Makes the objects the Quick Player needs before the toolkit is up, and forwards launch, open and
 * Now Playing requests to the run made later. No pointer to that run is stored: launch() and
 * players() ask `started_` on every call, so hooks made before the run exists reach it once it
 * does. Until then requests are not queued here; they give false, null or an empty list, or are
 * dropped.
 */
#include "App/QuickPlayerServices.hpp"

#include "App/FrontPlayers.hpp"
#include "App/QuickPlayerRun.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "OrlenApp/QuickPlayer/QuickWarmUp.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

// Members are initialised in their declared order, which matters here: the timing log reads
// `verify_.timingReport`, and the registry takes the finished `timing_`.
QuickPlayerServices::QuickPlayerServices(const EnvMap& environment, const std::filesystem::path& support,
                                         Started& started)
    : verify_(QuickPlayerVerify::read(environment)),
      toolkitRenderer_(lookup(environment, "GSK_RENDERER")),
      toolkitDebug_(lookup(environment, "GDK_DEBUG")),
      timing_(std::make_shared<QuickTiming>(Clock::system(),
                                            QuickTiming::standard(support, verify_.timingReport, *Clock::system()))),
      registry_(Timeline::system(), timing_),
      resume_(support, Clock::system()),
      started_(started) {
    NowPlayingBridge::Setup nowPlaying;
    // A test instance never takes the user's name.
    nowPlaying.busName =
        Mpris::busNameFor(NowPlayingBridge::playerName, OrlenEnvPolicy::isEphemeralInstance(environment));
    // Each entry shares ownership, so a player stays alive for as long as the caller holds the
    // list.
    nowPlaying.players = [this] {
        std::vector<std::shared_ptr<NowPlayingHolder>> open;
        if (QuickPlayer* made = players())
            for (auto& player : made->players()) open.push_back(player);
        return open;
    };
    nowPlaying.raiseMain = [this] {
        if (QuickLaunch* made = launch()) made->showHub();
    };
    nowPlaying.front = [this](NowPlayingBridge::Command command) {
        QuickPlayerRun* run = started_.quickPlayerRun();
        return run && run->front().desktop(command);
    };
    nowPlaying_ = std::make_unique<NowPlayingBridge>(Clock::system(), std::move(nowPlaying));
}

bool QuickPlayerServices::launchFinished() {
    QuickLaunch* made = launch();
    return made ? made->finishLaunching() : false;
}

QuickLaunch* QuickPlayerServices::launch() {
    QuickPlayerRun* run = started_.quickPlayerRun();
    return run ? &run->launch() : nullptr;
}

QuickPlayer* QuickPlayerServices::players() {
    QuickPlayerRun* run = started_.quickPlayerRun();
    return run ? &run->players() : nullptr;
}

void QuickPlayerServices::warmUp() { QuickWarmUp::start(timing_); }

void QuickPlayerServices::open(const std::vector<std::string>& paths) {
    QuickLaunch* made = launch();
    if (!made) return;
    std::vector<QuickLaunch::Item> items;
    // The path fills both fields of the item: "/films/a.mkv" is received as {"/films/a.mkv",
    // "/films/a.mkv"}.
    for (const auto& path : paths) items.push_back({path, path});
    made->received(items);
}

}  // namespace orlen
