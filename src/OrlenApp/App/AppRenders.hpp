#pragma once
// The off-screen renders a launch may be asked for: the battery cards are the
// guards', the settings, home and Coming Soon renders the application graph's.
#include <memory>

#include "Shell/LaunchServices.hpp"

namespace orlen {

class AppGraph;
class TelevisionGuards;

class AppRenders final : public RenderJobs {
public:
    // `graph` is the application's, made at start-up before the launch asks.
    AppRenders(TelevisionGuards& guards, const std::unique_ptr<AppGraph>& graph) : guards_(guards), graph_(graph) {}

    void batteryCards(const std::string& folder) override;
    void comingSoonIfAsked() override;
    void homeIfAsked() override;
    void settingsIfAsked() override;

private:
    TelevisionGuards& guards_;
    const std::unique_ptr<AppGraph>& graph_;
};

}  // namespace orlen
