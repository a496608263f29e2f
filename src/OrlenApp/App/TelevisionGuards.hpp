#pragma once
// The guards of a computer driving a television, bound to the application: the
// battery guard (started by the launch, its cards over the main window, its
// renders for the launch's card probe) and idle quit (started with the main
// window's start-up work, quitting through the application's quit path).
// Television mode and the lid setting are read through their interfaces; a
// build without them reads television mode as off and holds no lid setting.
#include <memory>
#include <optional>

#include "Platform/Environment.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Shell/LaunchServices.hpp"
#include "Shell/Television.hpp"
#include "Television/BatteryGuard.hpp"
#include "Television/IdleQuit.hpp"

namespace orlen {

class AppControl;
class NotBuilt;
class ShellState;

class TelevisionGuards final : public ScreenGuards,
                               public RenderJobs,
                               public BatteryGuardHost,
                               public IdleQuitHost {
public:
    TelevisionGuards(NotBuilt& notBuilt, Television& television, AppControl& app, EnvMap environment);
    ~TelevisionGuards() override;

    // Starts idle quit over the library's shell state (main window start-up).
    void startIdleQuit(ShellState& shell);
    BatteryGuard& batteryGuard();

    // ScreenGuards
    void startBigScreenOffer() override;
    void startBatteryGuard() override;
    // RenderJobs: the battery cards; the others are not part of this build.
    void batteryCards(const std::string& folder) override;
    void comingSoonIfAsked() override;
    void homeIfAsked() override;
    void settingsIfAsked() override;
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

    NotBuilt& notBuilt_;
    Television& television_;
    AppControl& app_;
    EnvMap environment_;
    std::unique_ptr<BatteryGuard> battery_;
    std::unique_ptr<IdleQuit> idle_;
    ShellState* shell_ = nullptr;
    NotificationCenter::Token becameActive_, resignedActive_;
    // The window whose input is followed (a weak pointer) and when it last saw some.
    mutable void* inputWindow_ = nullptr;
    std::shared_ptr<double> lastInput_;
};

}  // namespace orlen
