/*
 * Matches key values only: modifiers are not looked at, and every key not listed gives false.
 */
#include "MenuKit/PressKeys.hpp"

#include <gdk/gdkkeysyms.h>

namespace orlen {

bool pressesButton(guint key) {
    switch (key) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            return true;
        default:
            return false;
    }
}

}  // namespace orlen
