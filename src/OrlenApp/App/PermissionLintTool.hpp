#pragma once
// "--permission-lint": the wizard's copy lint over the catalogue configured
// without writing state, or with "--selftest" the wizard's six self-tests in
// order (copy lint, stale-grant, drag helper, drag-companion adapter,
// survival, checklist). Runs in the application library: the drag helper's
// and the checklist's cases measure text with the toolkit's fonts.
#include <iosfwd>
#include <string>
#include <vector>

#include "PermissionKitDemo/PermissionDemoTool.hpp"
#include "Platform/EntryServices.hpp"

namespace orlen {

struct PermissionLintTool {
    // `arguments`: the process's, the program path first. The exit status.
    static int run(const std::vector<std::string>& arguments, EntryServices& services);
    // The demos' permission layer: the application's permission bindings over
    // the running system, without a main window.
    static PermissionDemoTool::MakeLayer demoLayers(EntryServices& services);
};

}  // namespace orlen
