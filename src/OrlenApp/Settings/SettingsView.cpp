/*
 * Keeps one process-wide section request that is emptied as it is taken.
 */
#include "Settings/SettingsView.hpp"

#include <utility>

namespace orlen {

std::optional<std::string> SettingsView::requestedTab;

std::optional<std::string> SettingsView::takeRequestedTab() { return std::exchange(requestedTab, std::nullopt); }

}  // namespace orlen
