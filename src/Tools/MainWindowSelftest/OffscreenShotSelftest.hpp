#pragma once
// "--selftest-offscreen-shot": proves the off-screen picture gate both ways,
// decoys refused (a placeholder-yellow view, one point, a view still growing)
// and controls accepted (real controls, a tall view, one grown on appear).
#include <string>
#include <vector>

#include "MainWindow/OffscreenShot.hpp"

namespace orlen {

struct OffscreenShotSelftest : OffscreenShot {
    // The failure lines, and a line of what was measured for each case.
    struct Result {
        std::vector<std::string> failures;
        std::vector<std::string> measured;
    };
    static Result selftest();
    // The tool run: prints the measurements and failures; 0 pass, 1 fail.
    static int selftestCLI();
};

}  // namespace orlen
