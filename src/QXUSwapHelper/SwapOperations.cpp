#include "QXUSwapHelper/SwapOperations.hpp"

#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapHelper/RestoreCommand.hpp"
#include "QXUSwapHelper/SharedLock.hpp"

namespace qx {

Outcome HelperOperations::install(const InstallRequest& request, SwapRun& run, Report& report) {
    return installOp(run, request, report);
}

Outcome HelperOperations::restore(const RestoreRequest& request, SwapRun& run, Report& report) {
    return restoreCommand(run, request, report);
}

std::optional<std::string> HelperOperations::probe(const std::string& bundle, SwapRun& run) {
    return SharedLock::probeLine(run, bundle);
}

}  // namespace qx
