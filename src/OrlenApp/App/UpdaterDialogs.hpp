#pragma once
// The updater's launch steps, bound to its service: the app key and the
// live-work hook, the menu kit's cards as its dialogs, the start. The update
// screens (the card, the toast) are not built yet: adopting them reaches the
// not-built stand-in.
#include "MenuKit/MenuKitBridge.hpp"
#include "Shell/LaunchServices.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace orlen {

class UpdaterDialogs final : public UpdaterLaunch {
public:
    // The prompts run as cards among `dialogs`' sessions.
    UpdaterDialogs(qx::QXUpdateService& service, UpdaterLaunch& screens, qx::QXDialog& dialogs)
        : service_(service), screens_(screens), prompts_(dialogs) {}
    void connect(const std::string& appKey, std::function<bool()> mustNotInstallNow) override {
        service_.connect(appKey, std::move(mustNotInstallNow));
    }
    void adoptExperience(const std::string& appName, const OrlenBrand::Color& accent) override {
        screens_.adoptExperience(appName, accent);
    }
    void installDialogs() override { service_.installDialogs(prompts_); }
    void start() override { service_.start(); }

    qx::QXUpdatePrompts& prompts() { return prompts_; }

private:
    qx::QXUpdateService& service_;
    UpdaterLaunch& screens_;
    MenuKitBridge::UpdatePrompts prompts_;
};

}  // namespace orlen
