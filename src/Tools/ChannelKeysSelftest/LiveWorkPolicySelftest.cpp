/*
 * Feeds a table of fixed situations to the hold rule and compares only whether a reason came back,
 * not its wording, which appears just in the failure line.
 */
#include "ChannelKeysSelftest/LiveWorkPolicySelftest.hpp"

namespace orlen {

std::vector<std::string> LiveWorkPolicySelftest::selftest() {
    struct Case {
        const char* name;
        bool watching;
        std::optional<double> watchingAgo, remoteAgo;
        bool hold;
    };
    // Ages are in seconds: 180 must hold and 660 must not. A negative age must not hold, even with
    // watching true.
    const Case cases[] = {
        {"film playing, probed 5 s ago", true, 5, std::nullopt, true},
        {"remote pressed 3 min ago", false, std::nullopt, 180, true},
        {"remote pressed 11 min ago", false, std::nullopt, 660, false},
        {"a clock that ran backwards is not live work", true, -5, -5, false},
    };
    std::vector<std::string> failures;
    for (const auto& c : cases) {
        auto reason = holdReason(c.watching, c.watchingAgo, c.remoteAgo);
        if (reason.has_value() != c.hold)
            failures.push_back(std::string("LiveWorkPolicy: ") + c.name + " wanted " + (c.hold ? "hold" : "install") +
                               ", got " + reason.value_or("install"));
    }
    return failures;
}

}  // namespace orlen
