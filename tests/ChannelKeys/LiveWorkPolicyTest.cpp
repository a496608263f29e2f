// The live-work hold rule at its edges: both bounds inclusive, ages that a
// clock running backwards or a broken reading give never hold, whole minutes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ChannelKeys/LiveWorkPolicy.hpp"
#include "ChannelKeysSelftest/LiveWorkPolicySelftest.hpp"

namespace orlen {
namespace {

TEST(LiveWorkPolicy, SelftestHolds) { EXPECT_EQ(LiveWorkPolicySelftest::selftest(), std::vector<std::string>{}); }

TEST(LiveWorkPolicy, ReasonsAtTheEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        bool watching;
        std::optional<double> watchingAgo, remoteAgo;
        std::optional<std::string> want;
    } rows[] = {
        {true, 15, {}, "a film is playing"},
        {true, 0, {}, "a film is playing"},
        {true, 15.5, {}, std::nullopt},
        {true, {}, {}, std::nullopt},        // watching, but never probed
        {true, -0.1, {}, std::nullopt},      // a probe "from the future"
        {true, nan, {}, std::nullopt},
        {false, 5, {}, std::nullopt},        // a fresh probe that saw nothing
        {false, {}, 600, "the remote was used 10 min ago"},
        {false, {}, 601, std::nullopt},
        {false, {}, 59, "the remote was used 0 min ago"},
        {false, {}, 119.9, "the remote was used 1 min ago"},
        {false, {}, -1, std::nullopt},
        {false, {}, nan, std::nullopt},
        // A stale film probe leaves the remote rule to answer.
        {true, 40, 120, "the remote was used 2 min ago"},
        // The film wins over the remote.
        {true, 3, 30, "a film is playing"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(LiveWorkPolicy::holdReason(r.watching, r.watchingAgo, r.remoteAgo), r.want)
            << r.watching << " " << r.watchingAgo.value_or(-999) << " " << r.remoteAgo.value_or(-999);
}

}  // namespace
}  // namespace orlen
