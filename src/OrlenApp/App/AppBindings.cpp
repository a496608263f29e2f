#include "App/AppBindings.hpp"

#include <cstdlib>

#include "App/NotBuilt.hpp"
#include "Platform/Log.hpp"

namespace orlen {

std::string AppBindings::missingLine(const std::vector<std::string>& names) {
    std::string line = "ORLEN_ROOT: required binding missing: ";
    for (size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + names[i];
    return line;
}

void AppBindings::complete(LaunchServices& services, NotBuilt& standIn, bool testInstance) {
    auto missing = services.missing();
    if (missing.empty()) return;
    Log::line(missingLine(missing));
    // Comes after the log line, so the names are written before the process ends with status 70.
    if (testInstance) std::exit(missingExitStatus);
    for (const auto& name : missing) standIn.bind(services, name);
}

}  // namespace orlen
