#pragma once
// The drag companion's adapter check: which panes' cards offer the drag
// (two capable panes, two decoys).
#include <filesystem>
#include <iosfwd>

namespace qx {

struct QXDragCompanionSelftest {
    // "drag-companion adapter selftest OK (2 capable, 2 decoys)" or
    // "… FAILED: <labels>" on `out`; true only when `helperPassed` (the drag
    // helper's own check) and every case held.
    static bool selftest(std::ostream& out, bool helperPassed);
    // The drag helper's own check (its line first), then the adapter's.
    static bool selftest(std::ostream& out, const std::filesystem::path& accessHelper);
};

}  // namespace qx
