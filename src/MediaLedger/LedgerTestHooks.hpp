#pragma once
// Two process-wide switches that replace one ledger rule by a faulty one, for
// the engine's own checks. The application never sets them. Every read and
// write takes the switch's own lock for that access alone.
namespace orlen {

struct LedgerTestHooks {
    static bool breakRegisterOrdering();
    static void setBreakRegisterOrdering(bool value);
    static bool collapseEpisodeTicks();
    static void setCollapseEpisodeTicks(bool value);
};

}  // namespace orlen
