#pragma once
// The tool runs that draw off screen with the toolkit: the Apple TV remote
// wizard's snapshot, the Quick Player's controls, the settings layout kit's
// sample pane and the off-screen renderer's self-test. None starts
// the remote listener, Bluetooth discovery or any window of the application.
#include <string>
#include <vector>

#include "Platform/Environment.hpp"

namespace orlen {

class Defaults;

struct OffscreenTools {
    // args[0] is the run's flag; for the snapshot args[1] is the folder.
    // `defaults`: the preferences the pictures show; `environment`: the
    // run's, as the entry read it (the Dropbox sign-in's web host).
    static int run(const std::vector<std::string>& args, Defaults& defaults, const EnvMap& environment);
    // Before the toolkit starts in a run whose pictures cairo draws from the
    // widgets' render nodes: the toolkit starts without OpenGL, keeping the
    // flags the caller gave it.
    static void startWithoutOpenGL();
};

}  // namespace orlen
