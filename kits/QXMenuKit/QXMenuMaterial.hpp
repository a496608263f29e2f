#pragma once
// How popup panels are filled.
#include <array>
#include <optional>
#include <string_view>

namespace qx {

enum class QXMenuMaterial { solid, glass };

struct QXMenuMaterials {
    static constexpr std::array<QXMenuMaterial, 2> allCases{QXMenuMaterial::solid, QXMenuMaterial::glass};
    // "solid" or "glass".
    static const char* raw(QXMenuMaterial material);
    // The case with exactly this raw value; any other text (other letter case
    // included) gives none.
    static std::optional<QXMenuMaterial> fromRaw(std::string_view raw);
};

}  // namespace qx
