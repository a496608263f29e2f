#pragma once
// The television tests' display is wide enough for a laptop panel and a
// television side by side; asked for while the program starts, once for the
// whole program however many of its files include this header.
#include "support/WmDisplay.hpp"

namespace orlen::test {

inline const bool kWideDisplay = WmDisplay::forThisProgram("3200x1200x24");

}  // namespace orlen::test
