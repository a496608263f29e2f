/*
 * Passes the installing of the updater's dialogs to the menu kit.
 */
#include "App/UpdaterDialogs.hpp"

#include "MenuKit/MenuKitBridge.hpp"

namespace orlen {

void UpdaterDialogs::installDialogs() { MenuKitBridge::installUpdaterDialogs(); }

}  // namespace orlen
