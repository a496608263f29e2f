#pragma once
// The updater's launch steps while its service is not built: the service's
// steps stay with the stand-in, and its dialogs are the menu kit's cards.
#include "Shell/LaunchServices.hpp"

namespace orlen {

class UpdaterDialogs final : public UpdaterLaunch {
public:
    explicit UpdaterDialogs(UpdaterLaunch& service) : service_(service) {}
    void connect(const std::string& appKey, std::function<bool()> mustNotInstallNow) override {
        service_.connect(appKey, std::move(mustNotInstallNow));
    }
    void adoptExperience(const std::string& appName) override { service_.adoptExperience(appName); }
    void installDialogs() override;
    void start() override { service_.start(); }

private:
    UpdaterLaunch& service_;
};

}  // namespace orlen
