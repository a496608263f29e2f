/*
 * Converts a material to its text and back; parsing compares with the same text that writing
 * produces.
 */
#include "QXMenuKit/QXMenuMaterial.hpp"

namespace qx {

const char* QXMenuMaterials::raw(QXMenuMaterial material) {
    return material == QXMenuMaterial::glass ? "glass" : "solid";
}

std::optional<QXMenuMaterial> QXMenuMaterials::fromRaw(std::string_view raw) {
    for (QXMenuMaterial m : allCases)
        if (raw == QXMenuMaterials::raw(m)) return m;
    return std::nullopt;
}

}  // namespace qx
