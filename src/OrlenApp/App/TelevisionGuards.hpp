#pragma once
// The guards of a computer driving a television, bound to the application: the
// battery guard (started by the launch, its cards over the main window, its
// renders for the launch's card probe) and idle quit (started with the main
// window's start-up work, quitting through the application's quit path).
// Clamshell mode's lid hold is put back at the battery floor and at quit, and
// a flag left from an earlier run is cleared when the battery guard starts.
// Television mode is read through its interface; a build without it reads
// television mode as off.
#include <memory>
#include <optional>

#include "Platform/Environment.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Shell/LaunchServices.hpp"
#include "Shell/Television.hpp"
#include "Television/BatteryGuard.hpp"
#include "Television/BigScreenCard.hpp"
#include "Television/BigScreenOffer.hpp"
#include "Television/ClamshellControl.hpp"
#include "Television/IdleQuit.hpp"
#include "TelevisionVerify/TelevisionVerify.hpp"

namespace orlen {

class MPVHostRegistry;
class MeshStreamClock;

class AppControl;
class Appearance;
class NotBuiltLog;
class OrlenLiveWork;
class ShellState;
class ShortcutStore;
class TelevisionBinding;
class WindowTracker;

// Television mode and the shortcuts, once the toolkit made them: the
// application above the guards has them (none before, or after it took them
// down), and the big-screen offer asks for them when it starts.
class TelevisionSource {
public:
    virtual ~TelevisionSource() = default;
    virtual TelevisionBinding* madeTelevision() = 0;
    virtual const ShortcutStore* madeShortcuts() = 0;
};

class TelevisionGuards final : public ScreenGuards,
                               public ClamshellQuit,
                               public BatteryGuardHost,
                               public IdleQuitHost {
public:
    // The guards' notices go through `notifications`; whether the application
    // is frontmost is `windows`' word; their settings are in `defaults`; idle
    // quit reads `liveWork`; the guards' logs go to `logFolder`; their
    // checks, polls and cards run on `time`; television mode itself comes
    // from `source` (the big-screen offer moves the window with it, and its
    // card names the store's chord).
    TelevisionGuards(NotBuiltLog& notBuilt, Television& television, AppControl& app, TelevisionSource& source,
                     NotificationCenter& notifications, WindowTracker& windows, Appearance& appearance,
                     Defaults& defaults, OrlenLiveWork& liveWork, std::shared_ptr<Timeline> time, EnvMap environment,
                     std::filesystem::path logFolder);
    ~TelevisionGuards() override;

    // Starts idle quit over the library's shell state (main window start-up).
    // `players`: the library player's host views (none: the shell state's word
    // alone); `served`: when the library server last sent stream bytes (none:
    // nothing is served from here).
    void startIdleQuit(ShellState& shell, const MPVHostRegistry* players = nullptr,
                       const MeshStreamClock* served = nullptr);
    BatteryGuard& batteryGuard();
    ClamshellControl& clamshell();
    // The "Clamshell Mode" window's content, placed as a wizard when first shown.
    Gtk::Widget* clamshellWizard();
    BigScreenOffer* bigScreenOffer() { return offer_.get(); }
    const TelevisionVerify& verify() const { return verify_; }

    // ScreenGuards
    void startBigScreenOffer() override;
    void startBatteryGuard() override;
    // The battery cards' renders, into `folder` (the launch's card probe).
    void batteryCards(const std::string& folder);
    // ClamshellQuit: the lid hold goes back before the quit goes on.
    void restore(std::function<void()> done) override;
    // BatteryGuardHost
    bool televisionActive() const override;
    Gtk::Overlay* cardOverlay() override;
    void restoreLidSetting(int percent, int floor) override;
    // IdleQuitHost
    bool frontmost() const override;
    std::optional<double> ownInputAgo() const override;
    Library library() const override;
    LiveWork liveWork() const override;
    std::optional<double> servingAgo() const override;
    void quit() override;

private:
    void followInput(void* window);

    NotBuiltLog& notBuilt_;
    Television& television_;
    AppControl& app_;
    TelevisionSource& source_;
    NotificationCenter& notifications_;
    WindowTracker& windows_;
    Appearance& appearance_;
    Defaults& defaults_;
    OrlenLiveWork& liveWork_;
    std::shared_ptr<Timeline> time_;
    EnvMap environment_;
    const std::filesystem::path logFolder_;
    // The guards' verification and probe switches, read once.
    TelevisionVerify verify_;
    std::unique_ptr<ClamshellControl> clamshell_;
    std::unique_ptr<BatteryGuard> battery_;
    std::unique_ptr<IdleQuit> idle_;
    std::unique_ptr<BigScreenHost> offerHost_;
    std::unique_ptr<BigScreenCardSurfaces> cards_;
    std::unique_ptr<BigScreenOffer> offer_;
    ShellState* shell_ = nullptr;
    const MPVHostRegistry* players_ = nullptr;
    const MeshStreamClock* served_ = nullptr;
    NotificationCenter::Token becameActive_, resignedActive_;
    // The window whose input is followed (a weak pointer) and when it last saw some.
    mutable void* inputWindow_ = nullptr;
    std::shared_ptr<double> lastInput_;
};

}  // namespace orlen
