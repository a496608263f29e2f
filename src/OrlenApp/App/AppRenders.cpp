/*
 * Forwards each render request to its owner; the graph is reached through its owner's pointer,
 * which must be filled before the last three calls.
 */
#include "App/AppRenders.hpp"

#include "App/AppGraph.hpp"
#include "App/TelevisionGuards.hpp"
#include "MainWindow/ComingSoonRender.hpp"

namespace orlen {

void AppRenders::batteryCards(const std::string& folder) { guards_.batteryCards(folder); }
void AppRenders::comingSoonIfAsked() {
    if (auto* render = graph_->comingSoonRender()) render->startIfAsked();
}
void AppRenders::homeIfAsked() { graph_->homeRender().startIfAsked(); }

void AppRenders::settingsIfAsked() { graph_->settingsRender().startIfAsked(); }

}  // namespace orlen
