#pragma once
// A style resolved for one drawing: the theme of the current colour scheme,
// the material and whether increased contrast is on.
#include "QXMenuKit/QXMenuStyle.hpp"

namespace qx {

struct QXResolved {
    QXMenuTheme t;
    QXMenuMaterial material = QXMenuMaterial::solid;
    bool increasedContrast = false;

    static QXResolved resolve(const QXMenuStyle& style, ColorScheme scheme, bool increasedContrast) {
        return {style.theme(scheme), style.material, increasedContrast};
    }

    bool operator==(const QXResolved&) const = default;
};

}  // namespace qx
