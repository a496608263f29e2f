#pragma once
// The grant survival self-test: the survival rules and the test-machine gates
// driven with fixed fixtures, decoys that must not pass a rule and controls
// that must. It reads no file, preference, process or clock. Every check runs
// in order; a run of fewer than 45 checks fails as not measured. Success is
// one line on `out`; failure is "permission survival selftest FAILED:" and
// the failed labels, one a line, on `err`.
//
// The rules it drives are given at construction (the real ones unless told
// otherwise), so a test can hand it a broken rule and see the check that
// catches it.
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PermissionKit/QXSurvivalCore.hpp"

namespace qx {

class QXSurvivalCoreSelftest {
public:
    static constexpr int minimumChecks = 45;

    struct Rules {
        std::function<QXSurvivalCore::WriterKind(const std::string&, const std::optional<std::string>&,
                                                 const std::vector<std::string>&, const std::string&)>
            writerKind = [](const std::string& path, const std::optional<std::string>& resolved,
                            const std::vector<std::string>& arguments, const std::string& home) {
                return QXSurvivalCore::writerKind(path, resolved, arguments, home);
            };
        std::function<QXSurvivalCore::Prior(const std::optional<std::string>&, const std::optional<std::string>&,
                                            const std::optional<std::string>&, bool, const std::vector<std::string>&,
                                            const std::optional<std::vector<std::string>>&)>
            prior = &QXSurvivalCore::prior;
        std::function<std::set<std::string>(const std::set<std::string>&, const std::set<std::string>&,
                                            const std::set<std::string>&)>
            mergeHeldOnce = &QXSurvivalCore::mergeHeldOnce;
        std::function<bool(bool, std::string_view, bool, int, std::optional<int>, double,
                           const std::optional<QXSurvivalCore::ForcedWindow>&, bool, std::string_view,
                           std::string_view)>
            forcedReading = &QXSurvivalCore::forcedReading;
        std::function<std::optional<QXSurvivalCore::ForcedWindow>(const std::optional<std::string>&)>
            parseForcedWindow = &QXSurvivalCore::parseForcedWindow;
        std::function<bool(bool, std::string_view, const std::optional<std::string>&, std::string_view,
                           std::string_view, std::optional<double>, double, const std::set<std::string>&)>
            actHookAllowed = &QXSurvivalCore::actHookAllowed;
        std::function<std::string(std::string_view, std::string_view, std::size_t)> trimmed = &QXSurvivalCore::trimmed;
        // Fewer checks than this fail the run as not measured.
        int expectedChecks = minimumChecks;
    };

    // The real rules.
    QXSurvivalCoreSelftest();
    explicit QXSurvivalCoreSelftest(Rules rules) : rules_(std::move(rules)) {}

    // Runs every check; true when all held and enough ran.
    bool run(std::ostream& out, std::ostream& err) const;
    // The rules above (QXSurvivalCore) with the fixed fixtures: one OK line
    // to standard output, or the failed checks to standard error.
    static bool selftest();

private:
    Rules rules_;
};

}  // namespace qx
