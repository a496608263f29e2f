#pragma once
// What every computer of the household namespace tests shares: its printed
// lines, SIGTERM held so that the main loop can look for it between steps,
// and the coordinator's set-up over a folder of its own ("media", "support"
// and the preferences side by side, the probe making them; sweeping every
// 3 s, no film service and MusicBrainz on a closed port unless the probe says
// otherwise).
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <vector>

#include "Mesh/MeshCoordinator.hpp"
#include "Platform/Defaults.hpp"
#include "support/MemoryRoots.hpp"
#include "support/QuietMesh.hpp"

namespace orlen::test::probe {

inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

inline std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// SIGTERM stays pending instead of ending the program; `stopAsked` reads it.
inline void holdStop() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

inline bool stopAsked() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM);
}

inline MeshCoordinator::Setup computerSetup(const std::string& name, const std::filesystem::path& folder,
                                            Defaults& defaults, MemoryRoots& roots) {
    MeshCoordinator::Setup setup;
    setup.defaults = &defaults;
    setup.clock = Clock::system();
    setup.support = folder / "support";
    roots.stored = Roots{{(folder / "media").string()}};
    setup.roots = &roots;
    setup.computerName = [name] { return name; };
    setup.sweepInterval = 3;
    setup.makeTMDB = [] { return std::unique_ptr<TMDB>(); };
    setup.makeBrainz = closedMusicBrainz;
    return setup;
}

}  // namespace orlen::test::probe
