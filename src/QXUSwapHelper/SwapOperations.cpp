#include "QXUSwapHelper/SwapOperations.hpp"

#include "QXUSwapHelper/SharedLock.hpp"

namespace qx {

Outcome CommandLineOnlyOperations::install(const InstallRequest&, SwapRun&, Report& report) {
    report.say("this qxu-swap has no install operation; nothing changed");
    return Outcome::usage;
}

Outcome CommandLineOnlyOperations::restore(const RestoreRequest&, SwapRun&, Report& report) {
    report.say("this qxu-swap has no restore operation; nothing restored");
    return Outcome::usage;
}

std::optional<std::string> CommandLineOnlyOperations::probe(const std::string& bundle, SwapRun& run) {
    return SharedLock::probeLine(run, bundle);
}

std::pair<std::vector<std::string>, std::vector<std::string>> CommandLineOnlyOperations::selftest(SwapRun&) {
    return {{"this qxu-swap has no self-test"}, {}};
}

}  // namespace qx
