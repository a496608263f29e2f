#pragma once
// The record of the last accepted feedback report, which the idea nudge reads
// to stay quiet for a while after the user has just written to us.
#include <string_view>

namespace orlen {

class Defaults;

struct IdeaNudge {
    // OrlenDiagnosticsSettings::nudgeLastSubmitAt = `now` (seconds since
    // 1970), then nudgeDismissals = 0, both as numbers.
    static void recordSubmission(Defaults& defaults, double now);
};

}  // namespace orlen
