#pragma once
// The Quick Player's tests stand in for desktop services (the session
// manager) under their well-known names, so the program runs with a session
// bus of its own (see WmDisplay::withOwnSessionBus); asked for while the
// program starts, once for the whole program however many files include it.
#include "support/WmDisplay.hpp"

namespace orlen::test {

[[maybe_unused]] inline const bool kOwnSessionBus = WmDisplay::withOwnSessionBus();

}  // namespace orlen::test
