#pragma once
// The six hooks through which the remote control host drives the sidebar
// without knowing its views. An empty hook means the sidebar is not available
// to the remote. Main thread only.
#include <functional>
#include <optional>
#include <string>

namespace orlen {

struct RemoteRailBridge {
    // The remote's sidebar command; true when it opened the sidebar. Filled once
    // by the rail state (unless its look is forced) and never emptied.
    static inline std::function<bool(bool onChannel)> toggle;
    // Filled by the wide sidebar while it is on screen, emptied when it leaves.
    static inline std::function<bool()> isFocused;
    static inline std::function<bool()> enter;  // false when there is nothing to stand on
    static inline std::function<void()> exit;
    static inline std::function<bool(const std::string& key)> key;  // "Up", "Down", "Return"
    static inline std::function<std::optional<std::string>()> focusedTitle;
};

}  // namespace orlen
