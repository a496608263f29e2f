#pragma once
// The external-display probe's self-test: the verdict rules' fixed cases and
// the screen checks (some screen is listed, one of them built in), logged
// through the probe's own log.
#include "Television/ExtDisplayProbe.hpp"

namespace orlen {

struct ExtDisplayProbeSelftest {
    static constexpr const char* selftestName = "orlen-extdisplay-selftest.txt";

    // Logs its lines and answers the number of failures.
    static int selftest(const ExtDisplayProbe& probe);
    // "fails=<n>\nstate=done\n" in the self-test file of the probe's folder.
    static bool writeSelftest(const ExtDisplayProbe& probe, int fails);
};

}  // namespace orlen
