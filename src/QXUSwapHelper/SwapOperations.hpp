#pragma once
// The operations the swap helper's command line hands its work to: the
// install, the restore, the probe of an installation's lock and the
// self-test. The program binds the ones it is built with; an operation this
// build does not have answers so, never with success.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QXUSwapHelper/CommandLine.hpp"
#include "QXUSwapHelper/Report.hpp"

namespace qx {

class SwapRun;

class SwapOperations {
public:
    virtual ~SwapOperations() = default;
    virtual Outcome install(const InstallRequest& request, SwapRun& run, Report& report) = 0;
    virtual Outcome restore(const RestoreRequest& request, SwapRun& run, Report& report) = 0;
    // The probe line of `bundle`'s shared lock; nullopt when this build cannot probe.
    virtual std::optional<std::string> probe(const std::string& bundle, SwapRun& run) = 0;
    // (failures, notes) of the self-test.
    virtual std::pair<std::vector<std::string>, std::vector<std::string>> selftest(SwapRun& run) = 0;
};

// The operations this build has: the install, the restore, the lock probe
// and the self-test the program hands in (the self-test lives in the tools'
// layer, src/Tools/QXUSwapSelftest, which the program links; without one the
// self-test fails saying so).
class HelperOperations final : public SwapOperations {
public:
    using Selftest = std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(SwapRun& run)>;
    explicit HelperOperations(Selftest selftest) : selftest_(std::move(selftest)) {}

    Outcome install(const InstallRequest& request, SwapRun& run, Report& report) override;
    Outcome restore(const RestoreRequest& request, SwapRun& run, Report& report) override;
    std::optional<std::string> probe(const std::string& bundle, SwapRun& run) override;
    // The handed self-test; without one, the line saying so.
    std::pair<std::vector<std::string>, std::vector<std::string>> selftest(SwapRun& run) override {
        if (!selftest_) return {{"NOT MEASURED: this qxu-swap has no self-test"}, {}};
        return selftest_(run);
    }

private:
    Selftest selftest_;
};

}  // namespace qx
