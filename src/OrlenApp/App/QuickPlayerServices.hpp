#pragma once
// The Quick Player's shared objects as the composition root makes them: the
// timing log (also the launch steps' timing marks), the registry of players
// with the launch work held for the first frame, the resume store, and, once
// the toolkit is up, the launch record (QuickLaunch) and the players' entry
// points (QuickPlayer), which are given the registry and the resume store.
#include <functional>
#include <memory>

#include "MainWindow/OrlenMenu.hpp"
#include "OrlenApp/QuickPlayer/NowPlayingBridge.hpp"
#include "OrlenApp/QuickPlayer/QuickLaunch.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayer.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerRegistry.hpp"
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"
#include "OrlenApp/QuickPlayer/QuickResume.hpp"
#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "Platform/Environment.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Shell/LaunchServices.hpp"

namespace orlen {

class Defaults;
class FrontPlayers;
class ShortcutStore;

class QuickPlayerServices final : public LaunchTiming,
                                  public QuickPlayerLaunch,
                                  public FileOpener {
public:
    // The timing report and the resume points are kept under `support`.
    QuickPlayerServices(const EnvMap& environment, const std::filesystem::path& support);

    // With the toolkit up: the players' services and the hub's hooks.
    // The players stamp `liveWork` while a film is open; the desktop's
    // commands go to whatever is in front through `front`.
    void start(Glib::RefPtr<Gtk::Application> app, const ShortcutStore& shortcuts, qx::QXPopupPresenter& popups,
               Defaults& defaults, OrlenLiveWork& liveWork, QuickLaunch::Hooks hub, FrontPlayers& front);

    // LaunchTiming
    void mark(const std::string& text) override { timing_->mark(text); }
    // QuickPlayerLaunch
    bool launchFinished() override { return launch_ ? launch_->finishLaunching() : false; }
    void afterFirstPixels(std::function<void()> work) override { registry_.afterFirstPixels(std::move(work)); }
    std::vector<bool> controllersShown() override { return registry_.controllersShown(); }
    void warmUp() override;
    // FileOpener: files reach the application through GApplication's open
    // (its single instance hands a second launch's files to this one), so
    // there is nothing to register; paths given here take the same path.
    void registerHandler() override {}
    void open(const std::vector<std::string>& paths) override;

    const std::shared_ptr<QuickTiming>& timing() const { return timing_; }
    const QuickPlayerVerify& verify() const { return verify_; }
    QuickPlayerRegistry& registry() { return registry_; }
    // From start() on.
    QuickLaunch* launch() { return launch_.get(); }
    QuickPlayer* players() { return players_.get(); }
    // The desktop's Now Playing: the players claim it, the mesh installs the
    // library into it.
    NowPlayingBridge& nowPlaying() { return *nowPlaying_; }

private:
    // The run's switches and the toolkit's choices, read once.
    QuickPlayerVerify verify_;
    std::optional<std::string> toolkitRenderer_, toolkitDebug_;
    std::shared_ptr<QuickTiming> timing_;
    QuickPlayerRegistry registry_;
    QuickResume resume_;
    // Made before the players, so that it outlives their ends.
    std::unique_ptr<NowPlayingBridge> nowPlaying_;
    std::unique_ptr<QuickLaunch> launch_;
    std::unique_ptr<QuickPlayer> players_;
    FrontPlayers* front_ = nullptr;
};

}  // namespace orlen
