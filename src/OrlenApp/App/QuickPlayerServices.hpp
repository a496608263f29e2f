#pragma once
// The Quick Player's shared objects as the composition root makes them: the
// timing log (also the launch steps' timing marks), the registry of players
// with the launch work held for the first frame, and the resume store, each
// bound as its class's `shared()` while the application lives. Opening files
// and the launch path are not built yet: those calls go on to the stand-in.
#include <memory>

#include "App/NotBuilt.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerRegistry.hpp"
#include "OrlenApp/QuickPlayer/QuickResume.hpp"
#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "Platform/Environment.hpp"
#include "Platform/RootInstance.hpp"
#include "Shell/LaunchServices.hpp"

namespace orlen {

class QuickPlayerServices final : public LaunchTiming, public QuickPlayerLaunch {
public:
    QuickPlayerServices(NotBuilt& standIn, const EnvMap& environment);

    // LaunchTiming
    void mark(const std::string& text) override { timing_->mark(text); }
    // QuickPlayerLaunch
    bool launchFinished() override { return standIn_.launchFinished(); }
    void afterFirstPixels(std::function<void()> work) override { registry_.afterFirstPixels(std::move(work)); }
    std::vector<bool> controllersShown() override { return registry_.controllersShown(); }

    const std::shared_ptr<QuickTiming>& timing() const { return timing_; }
    QuickPlayerRegistry& registry() { return registry_; }

private:
    NotBuilt& standIn_;
    std::shared_ptr<QuickTiming> timing_;
    QuickPlayerRegistry registry_;
    QuickResume resume_;
    RootInstance<QuickPlayerRegistry>::Binding registryBound_{registry_};
    RootInstance<QuickResume>::Binding resumeBound_{resume_};
};

}  // namespace orlen
