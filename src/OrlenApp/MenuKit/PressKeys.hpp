#pragma once
// The keys that press a focused button: Return, Enter and Space, as a drawn
// control that takes the focus answers them.
#include <glib.h>

namespace orlen {

// True for Return, the keypad's and ISO Enter, Space and the keypad's Space.
bool pressesButton(guint key);

}  // namespace orlen
