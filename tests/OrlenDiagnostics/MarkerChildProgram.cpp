// A process that begins a diagnostics session and then waits to be killed:
//   diag-marker-child <folder> <now> <consent 0|1> [<heartbeat time>]
// It begins (reporting nothing: its spooling callback accepts every session),
// heartbeats once when asked, prints "ready <start>" and blocks on its
// standard input until the test kills it or closes the pipe.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "OrlenDiagnostics/DiagMarker.hpp"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    orlen::DiagMarker marker(argv[1], orlen::DiagSabotage{});
    const double now = std::strtod(argv[2], nullptr);
    const bool consent = std::string(argv[3]) == "1";
    const auto start = marker.begin(now, {"2.0", "200", "6.1.0", "Test,1"}, consent,
                                    [](const orlen::DiagMarker::Previous&) { return true; }, false);
    if (argc > 4) marker.heartbeat(std::strtod(argv[4], nullptr));
    std::printf("ready %s\n", orlen::DiagMarker::text(start).c_str());
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
