#pragma once
// The root helper's command line: "remote-access install" or "remote-access
// remove", nothing else. Arguments are checked before anything is written.
#include <string>
#include <vector>

namespace orlen {

struct AccessHelperTool {
    // Runs one verb on the running system; the process's exit status.
    static int run(const std::vector<std::string>& args);
};

}  // namespace orlen
