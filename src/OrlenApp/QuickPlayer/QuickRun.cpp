/*
 * Chooses between the GL session's two grace lengths by the backstopOff flag.
 */
#include "OrlenApp/QuickPlayer/QuickRun.hpp"

#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"

namespace orlen {

double QuickRun::onScreenGrace() const {
    return backstopOff ? QuickGLSession::backstopOffGrace : QuickGLSession::standardGrace;
}

}  // namespace orlen
