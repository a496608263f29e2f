#pragma once
// The one value every kit control takes its look from: a theme per colour
// scheme, the panel material, and the brand line and mark of dialog cards.
#include <optional>
#include <string>

#include <glibmm/refptr.h>

#include "Platform/Appearance.hpp"
#include "QXMenuKit/QXMenuMaterial.hpp"
#include "QXMenuKit/QXMenuTheme.hpp"

namespace Gdk {
class Texture;
}
typedef struct _GdkDisplay GdkDisplay;

namespace qx {

using orlen::ColorScheme;

struct QXMenuStyle {
    QXMenuTheme light;
    QXMenuTheme dark;
    QXMenuMaterial material = QXMenuMaterial::solid;
    std::optional<std::string> brand;
    Glib::RefPtr<Gdk::Texture> mark;  // none when empty

    // `dark` for the dark scheme, `light` for any other.
    const QXMenuTheme& theme(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }

    // The kit's default style: the two fleet themes on a solid panel.
    static QXMenuStyle fleet();
};

// Platform facts the kit depends on.
struct QXPlatform {
    static constexpr bool touch = false;
    // Whether the press that closes an open popup by landing on the control
    // that opened it also reaches that control (its release then activates
    // it). When it does not, no activation follows to be swallowed.
    static bool dismissingPressReachesAnchor(GdkDisplay* display);
};

}  // namespace qx
