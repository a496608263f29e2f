#pragma once
// Starting other programs, detached from this process's session.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct ProcessStart {
    // Starts the program at `argv[0]` (a path) with `argv` and `environment`
    // ("NAME=VALUE" entries) in a new session: standard input, output and
    // error on the null device, no signal blocked, SIGPIPE, SIGUSR1, SIGTERM,
    // SIGINT, SIGQUIT, SIGHUP and SIGCHLD at their default, and no descriptor
    // of this process but `passed`, which the program finds as descriptor 3.
    // The child's pid, or -1.
    static int inNewSession(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                            int passed = -1);
    // Starts the program at `argv[0]` (a path) in this session with this
    // process's environment and standard input, its standard output and error
    // on the null device, and no other descriptor of this process. The
    // child's pid, or -1.
    static int quiet(const std::vector<std::string>& argv);
    // Runs the program at `argv[0]` (a path) in this session with this
    // process's environment, standard input on the null device, standard
    // output and error joined into one pipe read to its end, and no other
    // descriptor of this process; waits for it to end. Its exit status (as
    // waitForExit gives it) and everything it wrote; nullopt when it could
    // not be started.
    struct Collected {
        int status = 0;
        std::string output;
    };
    static std::optional<Collected> collect(const std::vector<std::string>& argv);
    // Starts the program at `argv[0]` (a path) in this session with this
    // process's environment plus `extraEnvironment` ("NAME=VALUE", replacing
    // a variable of that name), standard input and error on the null device,
    // standard output on the descriptor `output` (the null device when it is
    // -1), and no other descriptor of this process. The child's pid, or -1.
    static int withOutput(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                          int output);
    // Waits (through interruptions) for the child `pid` to end: its exit
    // status, or 128 + the signal that ended it (128 when the wait failed).
    static int waitForExit(int pid);
    // Checks every `step` whether the child `pid` has ended, for at most
    // `limit`: its exit status as waitForExit gives it; nullopt when it was
    // still running (it is then killed and reaped).
    static std::optional<int> waitForExit(int pid, std::chrono::milliseconds limit, std::chrono::milliseconds step);
};

}  // namespace orlen
