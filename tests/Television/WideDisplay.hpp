#pragma once
// The television tests' display is wide enough for a laptop panel and a
// television side by side: each file that draws asks with
// ORLEN_TEST_FILE_DRAWS(test::kWideScreen).
#include "support/ProgramDisplay.hpp"

namespace orlen::test {

inline constexpr const char* kWideScreen = "3200x1200x24";

}  // namespace orlen::test
