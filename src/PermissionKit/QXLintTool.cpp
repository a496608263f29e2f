#include "PermissionKit/QXLintTool.hpp"

#include <algorithm>
#include <ostream>

namespace qx {

int QXLintTool::run(const std::vector<std::string>& arguments, const Services& services) {
    auto has = [&](const char* flag) {
        return std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), flag) != arguments.end();
    };
    if (has(selftestFlag)) return runSelftests(services);
    // A demo the caller did not bind says so rather than lint.
    auto unbound = [&](const char* demo) {
        services.err << "permission-lint: NOT MEASURED (" << demo << " is not part of this build)\n";
        services.err.flush();
        return 2;
    };
    if (has(checklistDemoFlag)) return services.checklistDemo ? services.checklistDemo() : unbound(checklistDemoFlag);
    if (has(dragDemoFlag))
        return services.dragDemo ? services.dragDemo(dragDemoPane(arguments)) : unbound(dragDemoFlag);
    return lint(services);
}

std::string QXLintTool::dragDemoPane(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == dragDemoFlag) return arguments[i + 1];
    return "accessibility";
}

int QXLintTool::runSelftests(const Services& services) {
    bool all = true;
    for (const auto& test : services.selftests) all = test() && all;
    services.out.flush();
    return all ? 0 : 1;
}

std::string QXLintTool::collisionLine(const std::filesystem::path& record) {
    return "state-file-collision: " + record.string() +
           " is written by something other than this wizard, so the two erase each other's record every launch. Fix: "
           "set QXPermissionState.fileName = \"" +
           suggestedFileName + "\" before configure().";
}

int QXLintTool::lint(const Services& services) {
    const std::size_t count = services.permissionCount();
    if (count == 0) {
        services.err << notMeasuredLine << "\n";
        services.err.flush();
        return 2;
    }
    const auto findings = services.findings();
    const bool collision = services.collision();
    if (collision) services.out << collisionLine(services.recordPath()) << "\n";
    if (!collision && findings.empty()) {
        services.out << "permission-lint: " << count << " permission(s) meet the bar\n";
        services.out.flush();
        return 0;
    }
    for (const auto& f : findings) services.out << f.description() << "\n";
    services.out.flush();
    return 1;
}

}  // namespace qx
