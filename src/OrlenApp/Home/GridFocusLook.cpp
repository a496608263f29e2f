/*
 * Retargets a tile's opacity and scale easing together when its look changes.
 */
#include "Home/GridFocusLook.hpp"

namespace orlen {

bool GridFocusLook::apply(const GridFocus::Look& look, bool reduceMotion, double now) {
    // Repeated calls with the same look leave a running ease alone.
    if (look == look_ && reduceMotion == reduceMotion_) return false;
    look_ = look;
    reduceMotion_ = reduceMotion;
    opacity_.animate(look.opacity, curve(), now);
    scale_.animate(reduceMotion ? 1 : look.scale, curve(), now);
    return true;
}

}  // namespace orlen
