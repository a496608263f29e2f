#pragma once
// The tool runs that draw off screen with the toolkit: the Apple TV remote
// wizard's snapshot, the Quick Player's controls and the off-screen
// renderer's self-test. None starts
// the remote listener, Bluetooth discovery or any window of the application.
#include <string>
#include <vector>

namespace orlen {

struct OffscreenTools {
    // args[0] is the run's flag; for the snapshot args[1] is the folder.
    static int run(const std::vector<std::string>& args);
};

}  // namespace orlen
