#pragma once
// The preferences of the permission helpers (standard domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace qx {

struct PermissionsSettings {
    // The drag panel's style by its raw value, over the fleet's (QXDragStyles).
    static constexpr orlen::Setting<std::string> dragPanelStyle{"QXDragPanelStyle", ""};
    // The second bundle drawn with the Corvel skin (QXDragSkin::corvelDesktop when unset).
    static constexpr orlen::Setting<std::string> dragPanelSkinnedBundle{"QXDragPanelSkinnedBundle", ""};
};

}  // namespace qx
