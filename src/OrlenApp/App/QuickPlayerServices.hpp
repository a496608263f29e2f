#pragma once
// The Quick Player's shared objects as the composition root makes them
// before the toolkit is up: the timing log (also the launch steps' timing
// marks), the registry of players with the launch work held for the first
// frame, the resume store and the desktop's Now Playing. The launch record
// and the players' entry points are made with the toolkit (QuickPlayerRun,
// given these); this reaches them through `Started`, which the root
// implements.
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

class QuickPlayerRun;

class QuickPlayerServices final : public LaunchTiming,
                                  public QuickPlayerLaunch,
                                  public FileOpener {
public:
    // What the root made of the Quick Player with the toolkit; none before.
    class Started {
    public:
        virtual ~Started() = default;
        virtual QuickPlayerRun* quickPlayerRun() = 0;
    };

    // The timing report and the resume points are kept under `support`.
    QuickPlayerServices(const EnvMap& environment, const std::filesystem::path& support, Started& started);

    // LaunchTiming
    void mark(const std::string& text) override { timing_->mark(text); }
    // QuickPlayerLaunch
    bool launchFinished() override;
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
    QuickResumeStore& resumeStore() { return resume_.store(); }
    const std::optional<std::string>& toolkitRenderer() const { return toolkitRenderer_; }
    const std::optional<std::string>& toolkitDebug() const { return toolkitDebug_; }
    // Once the toolkit is up (QuickPlayerRun); null before.
    QuickLaunch* launch();
    QuickPlayer* players();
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
    Started& started_;
    std::unique_ptr<NowPlayingBridge> nowPlaying_;
};

}  // namespace orlen
