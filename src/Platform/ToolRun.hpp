#pragma once
// One run of a system tool with a time limit, its output and error read
// together. The tool runs in a process group of its own; its output is read
// until it ends or the limit passes, whichever comes first, so a grandchild
// that keeps the pipe open cannot hold the caller. A tool still running at
// the limit gets SIGTERM, and SIGKILL a second later; what is left of its
// group then is killed as well. Every signal goes out while the tool is not
// yet reaped, so neither its id nor its group's can name another process.
#include <string>
#include <vector>

namespace orlen {

struct ToolRun {
    struct Result {
        int status = -1;  // exit status (128 + signal when killed); -1 when it could not start
        std::string out;  // output and error; empty when not valid UTF-8
    };
    // `program`: a path (no $PATH search). Blocks for at most about
    // `timeout` + 1 seconds.
    static Result run(const std::string& program, const std::vector<std::string>& arguments, double timeout);
};

}  // namespace orlen
