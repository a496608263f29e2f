#pragma once
// "--selftest-menu-kit": the menu kit's style measured by the contrast rule,
// read from the palettes alone, before any toolkit exists.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "MenuKit/MenuKitBridge.hpp"

namespace orlen {

struct MenuKitBridgeSelftest {
    struct Result {
        std::string report;  // the summary line, then one "FAIL …" line per pair under its bar
        int code = 0;        // 0 when every pair passes, else 1
    };
    // The seven text and ring pairs of both themes measured by the contrast
    // rule; with `sabotage` the muted colour is the panel itself.
    static Result selftest(bool sabotage);
    // "MENU_KIT_SABOTAGE" turns the sabotage on only when it is exactly "1".
    static bool sabotageRequested(const std::optional<std::string>& value) { return value && *value == "1"; }

    // "--selftest-menu-kit": the self-test, sabotaged as "MENU_KIT_SABOTAGE"
    // asks, its report printed on `out`; the exit status. It reads only the
    // palettes: no toolkit is loaded or started.
    static int selftestCLI(std::ostream& out);
    // With "--selftest-menu-kit" among `args`: runs it (reading
    // "MENU_KIT_SABOTAGE"), prints its lines on `out` and answers the exit
    // status; nothing otherwise.
    static std::optional<int> runCLI(const std::vector<std::string>& args, std::ostream& out);
};

}  // namespace orlen
