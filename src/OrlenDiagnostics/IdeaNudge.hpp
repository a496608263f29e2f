#pragma once
// The record of the last accepted feedback report, which the idea nudge reads
// to stay quiet for a while after the user has just written to us.
#include <string_view>

namespace orlen {

class Defaults;

struct IdeaNudge {
    static constexpr std::string_view lastSubmitAtKey = "marivone.fbnudge.lastSubmitAt";
    static constexpr std::string_view dismissalsKey = "marivone.fbnudge.dismissals";

    // "lastSubmitAt" = `now` (seconds since 1970), then "dismissals" = 0, both
    // as numbers.
    static void recordSubmission(Defaults& defaults, double now);
};

}  // namespace orlen
