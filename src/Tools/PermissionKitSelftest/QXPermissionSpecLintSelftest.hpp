#pragma once
// The permission copy lint's self-test ("--permission-lint --selftest"): a
// clean control, a decoy that five rules must catch, and the empty list.
#include <iosfwd>

#include "PermissionKit/QXPermissionSpecLint.hpp"

namespace qx {

struct QXPermissionSpecLintSelftest : QXPermissionSpecLint {
    // Lints the control, the decoy and the empty list with `check`; prints
    // the summary on `out` and each failure on `err`; answers whether every
    // case passed.
    static bool selftest(std::ostream& out, std::ostream& err, const Check& check = &checkSpecs);
    // The self-test's two specs: one that meets the bar, one that fails six times.
    static QXPermissionSpec selftestControl();
    static QXPermissionSpec selftestDecoy();
};

}  // namespace qx
