/*
 * Passes the remote's sidebar command to the rail state and wraps a sidebar's methods as hooks,
 * with the owner's address deciding who may empty them.
 */
#include "Rail/RemoteRailBridge.hpp"

#include "Rail/RailState.hpp"

namespace orlen {

int RemoteRailHooks::filled() const {
    return (isFocused ? 1 : 0) + (enter ? 1 : 0) + (exit ? 1 : 0) + (key ? 1 : 0) + (focusedTitle ? 1 : 0);
}

bool RemoteRailBridge::toggle(bool onChannel) { return rail_.remoteToggle(onChannel); }

void RemoteRailBridge::arm(RemoteRailHooks hooks, const void* owner) {
    hooks_ = std::move(hooks);
    owner_ = owner;
}

bool RemoteRailBridge::disarm(const void* owner) {
    if (!armedBy(owner)) return false;
    hooks_ = {};
    owner_ = nullptr;
    return true;
}

// The hooks hold a reference to the sidebar, so it must be detached before it is destroyed. Attach
// and detach both take the address of the same base type, so the two compare equal.
void RemoteRailBridge::attach(RemoteRailSidebar& sidebar) {
    RemoteRailHooks h;
    h.isFocused = [&sidebar] { return sidebar.isFocused(); };
    h.enter = [&sidebar] { return sidebar.enter(); };
    h.exit = [&sidebar] { sidebar.exit(); };
    h.key = [&sidebar](const std::string& k) { return sidebar.key(k); };
    h.focusedTitle = [&sidebar] { return sidebar.focusedTitle(); };
    arm(std::move(h), &sidebar);
}

}  // namespace orlen
