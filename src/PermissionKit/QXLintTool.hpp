#pragma once
// The permission wizard's own command-line tool ("--permission-lint"): the
// copy lint of the configured permissions with the record-collision check,
// or, with "--selftest" anywhere, every self-test of the wizard in order,
// each writing its own report line, all of them even after one failed.
// Otherwise "--checklist-demo" runs the checklist demo, else "--drag-demo"
// the drag demo for the pane after it ("accessibility" when none follows),
// else the lint runs. Statuses: 0 passed, 1 a finding, a collision or a
// failed self-test, 2 nothing to measure; the demos answer their own. Pure
// of effects: what it reads and runs is handed in.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "PermissionKit/QXPermissionSpecLint.hpp"

namespace qx {

struct QXLintTool {
    static constexpr const char* flag = "--permission-lint";
    static constexpr const char* selftestFlag = "--selftest";
    static constexpr const char* checklistDemoFlag = "--checklist-demo";
    static constexpr const char* dragDemoFlag = "--drag-demo";
    static constexpr const char* notMeasuredLine =
        "permission-lint: NOT MEASURED (configure() has not run, or this app declares no permissions)";
    static constexpr const char* suggestedFileName = "permissions-wizard.json";

    struct Services {
        // How many permissions are configured.
        std::function<std::size_t()> permissionCount;
        // The copy lint's findings over them, in its order.
        std::function<std::vector<QXPermissionLintFinding>()> findings;
        // Whether the default record file is written by something else, and its path.
        std::function<bool()> collision;
        std::function<std::filesystem::path()> recordPath;
        // The self-tests in the order they run; each writes its own line.
        std::vector<std::function<bool()>> selftests;
        // The demos, each answering its exit status.
        std::function<int()> checklistDemo;
        std::function<int(const std::string& pane)> dragDemo;
        std::ostream& out;
        std::ostream& err;
    };

    // `arguments`: the process's, the program path first.
    static int run(const std::vector<std::string>& arguments, const Services& services);
    // The pane the drag demo is asked for: the argument after the first
    // "--drag-demo", or "accessibility".
    static std::string dragDemoPane(const std::vector<std::string>& arguments);
    static int runSelftests(const Services& services);
    static int lint(const Services& services);
    static std::string collisionLine(const std::filesystem::path& record);
};

}  // namespace qx
