#pragma once
// Included by every test file that draws: the program's shared display (see
// WmDisplay::forThisProgram) is asked for while the program starts, once for
// the whole program however many of its files include this header.
#include "support/WmDisplay.hpp"

namespace orlen::test {

[[maybe_unused]] inline const bool kProgramDisplay = WmDisplay::forThisProgram();

}  // namespace orlen::test
