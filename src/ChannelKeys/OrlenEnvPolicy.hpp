#pragma once
// What kind of instance this is, from the environment alone: test instances
// (verification runs and probes) never disturb the user's real state.
#include <map>
#include <string>
#include <vector>

namespace orlen {

struct OrlenEnvPolicy {
    using Env = std::map<std::string, std::string>;

    static constexpr const char* verifyPrefix = "ORLEN_VERIFY_";
    static constexpr const char* probePrefix = "ORLEN_PROBE_";
    // A run with no window brought forward (and, with a support folder named,
    // its own support folder).
    static constexpr const char* headlessVariable = "ORLEN_VERIFY_HEADLESS";
    // A run whose quit never completes, so that only the SIGTERM ceiling ends it.
    static constexpr const char* quitHangVariable = "ORLEN_VERIFY_QUITHANG";

    // The nine verification knobs that tune a run without making it a capture
    // run, in the order they are listed.
    static const std::vector<std::string>& nonJarVerifyKnobs();

    static bool isEphemeralInstance(const Env& environment);
    // A verification run: some name begins with "ORLEN_VERIFY_" (a probe alone
    // is none).
    static bool isVerificationRun(const Env& environment);
    // headlessVariable is exactly "1".
    static bool isHeadless(const Env& environment);
    // quitHangVariable is exactly "1".
    static bool holdsQuit(const Env& environment);
    static bool usesVerifyJar(const Env& environment);
    static double maxLifeSeconds(const Env& environment, double fallback);
    static bool keepsPreferencesInMemory(const Env& environment, const std::string& realHome);


    // The complete text of a C-locale decimal floating-point number, else false.
    static bool readNumber(const std::string& text, double& out);
};

}  // namespace orlen
