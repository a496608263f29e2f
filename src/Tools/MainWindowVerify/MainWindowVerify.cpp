/*
 * Reads the navigation style, then scans the names for one that stops the restore; the prefix
 * covers ORLEN_VERIFY_NAV, so that one does too.
 */
#include "MainWindowVerify/MainWindowVerify.hpp"

namespace orlen {

MainWindowVerify MainWindowVerify::read(const EnvMap& environment) {
    MainWindowVerify verify;
    verify.nav = lookup(environment, navVariable);
    for (auto& [name, value] : environment) {
        if (name.rfind("ORLEN_VERIFY", 0) == 0 || name == "ORLEN_OPEN_SETTINGS" || name == "ORLEN_OPEN_ATTENTION")
            verify.restoresWindow = false;
    }
    return verify;
}

}  // namespace orlen
