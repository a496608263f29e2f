#pragma once
// The stale-grant self-test: the rules that keep the wizard from acting on a
// stale answer or opening when it should not, driven with fixed fixtures.
// Each case is a control (a right case the rule must accept) or a decoy (a
// wrong case it must refuse). Every case runs; the report is one line on
// `out`: the OK line with its fixed counts, or "stale-grant selftest FAILED: "
// and the failed labels joined by "; ".
//
// The two restart-record cases write scratch files named with this process's
// id in `scratch` and delete them again; the shared-ask cases run the real
// ask through a host of the test's own, whose decision lines go to
// `decision`. The rules are given at construction (the real ones unless told
// otherwise), so a test can hand it a broken rule and see the case that
// catches it.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/RestartSurvival.hpp"

namespace qx {

class QXPermissionState;

class QXStaleSelftest {
public:
    static constexpr const char* okLine =
        "stale-grant selftest OK (1 control, 4 decoys, restart window, restart gate 1 control + 2 decoys, survival, "
        "successor script, record collision, recheck 1 control + 3 decoys, accessibility ask 5, shared ask 2, tool run "
        "3, pane relaunch 4, stale-row hint 5)";
    static constexpr const char* failedPrefix = "stale-grant selftest FAILED: ";

    struct Rules {
        std::function<double(std::int64_t)> backoffStep = &RestartSurvival::step;
        std::function<RestartSurvival::Map(RestartSurvival::Map, const std::set<std::string>&, bool, double)>
            afterFailure = &RestartSurvival::afterFailure;
        std::function<std::string(int, const std::string&, const std::string&, bool)> successorScript;
        std::function<bool(const std::vector<std::string>&, const std::set<std::string>&)> shouldSettle;
        std::function<bool(const std::vector<std::string>&, std::string_view)> isToolRun =
            [](const std::vector<std::string>& a, std::string_view b) { return QXPermissionWizard::isToolRun(a, b); };
        std::function<bool(bool, const std::optional<std::string>&, std::string_view)> shouldRelaunchForPane;
        // The stale recheck's spacing: whether a check is due (capable now,
        // the last ask, now).
        std::function<bool(bool, std::optional<double>, double)> recheckDue;
        // The loss notices' own cases, each label handed with whether it held.
        std::function<void(const std::function<void(const std::string&, bool)>&)> lossCases;
        Rules();
    };

    struct Services {
        // The restart records' file names are resolved against it when no
        // override is in force (the cases always set one).
        const QXPermissionState& state;
        // Where the scratch files go, and the id they are named with.
        std::filesystem::path scratch;
        int pid = 0;
        // This process's arguments and program path.
        std::vector<std::string> arguments;
        std::string bundlePath;
        // The time the pause line is written for (seconds since 1970).
        double now = 0;
        std::ostream& out;
        // Where the shared-ask cases' decision lines go.
        std::function<void(const std::string&)> decision = {};
    };

    explicit QXStaleSelftest(Services services, Rules rules = {}) : s_(std::move(services)), rules_(std::move(rules)) {}

    // Runs every case and writes the report; true when every case held.
    bool run();
    // The failed labels of the last run, in case order.
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void check(bool held, const std::string& label) {
        if (!held) failures_.push_back(label);
    }
    void launchCases();
    void verdictCases();
    void survivalCases();
    void recordCases();
    void scriptCases();
    void recheckCases();
    void screenCases();
    void askCases();
    void toolRunCases();

    Services s_;
    Rules rules_;
    std::vector<std::string> failures_;
};

}  // namespace qx
