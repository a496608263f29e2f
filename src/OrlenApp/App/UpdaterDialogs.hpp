#pragma once
// The updater's launch steps, bound to its service: the app key and the
// live-work hook, the menu kit's cards as its dialogs, the start. Adopting
// the update screens (the card, the toast) goes to the root's `adopt`.
#include "MenuKit/MenuKitBridge.hpp"
#include "Shell/LaunchServices.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace orlen {

class UpdaterDialogs final : public UpdaterLaunch {
public:
    // The prompts run as cards among `dialogs`' sessions.
    using Adopt = std::function<void(const std::string& appName, const OrlenBrand::Color& accent)>;
    UpdaterDialogs(qx::QXUpdateService& service, Adopt adopt, qx::QXDialog& dialogs)
        : service_(service), adopt_(std::move(adopt)), prompts_(dialogs) {}
    void connect(const std::string& appKey, std::function<bool()> mustNotInstallNow) override {
        service_.connect(appKey, std::move(mustNotInstallNow));
    }
    void adoptExperience(const std::string& appName, const OrlenBrand::Color& accent) override {
        adopt_(appName, accent);
    }
    void installDialogs() override { service_.installDialogs(prompts_); }
    void start() override { service_.start(); }

    qx::QXUpdatePrompts& prompts() { return prompts_; }

private:
    qx::QXUpdateService& service_;
    Adopt adopt_;
    MenuKitBridge::UpdatePrompts prompts_;
};

}  // namespace orlen
