/*
 * Builds the default style, which carries neither a brand line nor a mark.
 */
#include "QXMenuKit/QXMenuStyle.hpp"

#include <gdkmm/texture.h>

namespace qx {

QXMenuStyle QXMenuStyle::fleet() {
    return QXMenuStyle{QXMenuTheme::fleetLight(), QXMenuTheme::fleetDark(), QXMenuMaterial::solid, std::nullopt,
                       {}};
}

}  // namespace qx
