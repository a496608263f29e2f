#include "App/AppRenders.hpp"

#include "App/AppGraph.hpp"
#include "App/NotBuilt.hpp"
#include "App/TelevisionGuards.hpp"

namespace orlen {

void AppRenders::batteryCards(const std::string& folder) { guards_.batteryCards(folder); }
void AppRenders::comingSoonIfAsked() { notBuilt_.comingSoonIfAsked(); }
void AppRenders::homeIfAsked() { graph_->homeRender().startIfAsked(); }

void AppRenders::settingsIfAsked() { graph_->settingsRender().startIfAsked(); }

}  // namespace orlen
