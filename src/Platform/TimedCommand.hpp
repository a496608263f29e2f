#pragma once
// One program run to its end or to a time limit, its standard output
// collected while it runs (standard error on the null device, standard input
// and environment inherited). At the limit it is sent SIGTERM, killed when it
// is still there after the grace, and always reaped; its reader is always
// joined, also when a grandchild still holds the output open.
#include <string>
#include <vector>

namespace orlen {

struct TimedCommand {
    struct Timing {
        double limit = 60;   // seconds from the start
        double poll = 0.2;   // how often the child is looked at
        double drain = 5;    // how long the output may take to end after the child
    };
    struct Outcome {
        std::string output;  // the raw bytes; empty when the output did not end within the drain
        bool exitedZero = false;
        bool timedOut = false;
        bool started = false;
    };
    // `argv[0]` is a path.
    static Outcome run(const std::vector<std::string>& argv, const Timing& timing);
    // A regular file this user may execute.
    static bool isExecutableFile(const std::string& path);
};

}  // namespace orlen
