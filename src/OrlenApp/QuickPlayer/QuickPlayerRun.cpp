/*
 * Picks how long a visible view may take to draw, by the run's backstopOff flag.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerRun.hpp"

#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"

namespace orlen {

double QuickPlayerRun::onScreenGrace() const {
    return backstopOff ? QuickGLSession::backstopOffGrace : QuickGLSession::standardGrace;
}

}  // namespace orlen
