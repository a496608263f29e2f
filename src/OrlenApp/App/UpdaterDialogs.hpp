#pragma once
// The updater's launch steps while its service is not built: the service's
// steps stay with the stand-in, and the prompts it will be given are the menu
// kit's cards.
#include "MenuKit/MenuKitBridge.hpp"
#include "Shell/LaunchServices.hpp"

namespace orlen {

class UpdaterDialogs final : public UpdaterLaunch {
public:
    // The prompts run as cards among `dialogs`' sessions.
    UpdaterDialogs(UpdaterLaunch& service, qx::QXDialog& dialogs) : service_(service), prompts_(dialogs) {}
    void connect(const std::string& appKey, std::function<bool()> mustNotInstallNow) override {
        service_.connect(appKey, std::move(mustNotInstallNow));
    }
    void adoptExperience(const std::string& appName, const OrlenBrand::Color& accent) override {
        service_.adoptExperience(appName, accent);
    }
    // The service takes `prompts()` when it is made; until then the stand-in
    // says that it is not built.
    void installDialogs() override { service_.installDialogs(); }
    void start() override { service_.start(); }

    qx::QXUpdatePrompts& prompts() { return prompts_; }

private:
    UpdaterLaunch& service_;
    MenuKitBridge::UpdatePrompts prompts_;
};

}  // namespace orlen
