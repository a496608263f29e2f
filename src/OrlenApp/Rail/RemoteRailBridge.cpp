#include "Rail/RemoteRailBridge.hpp"

#include "Rail/RailState.hpp"

namespace orlen {

bool RemoteRailBridge::toggle(bool onChannel) { return rail_.remoteToggle(onChannel); }

}  // namespace orlen
