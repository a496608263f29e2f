// Where a new player opens: on the monitor under the pointer, else the
// primary, else the first; a second player cascades from the last one.
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/QuickPlacement.hpp"

namespace orlen {
namespace {

using namespace QuickPlacement;

const std::vector<Monitor> two{
    {{0, 0, 1920, 1080}, {0, 27, 1920, 1053}, false},
    {{1920, 0, 1440, 900}, {1920, 25, 1440, 875}, true},
};

TEST(QuickPlacement, OpensCentredOnTheMonitorUnderThePointer) {
    struct Case {
        std::optional<Point> pointer;
        QuickFrame frame;
    } cases[] = {
        {Point{100, 100}, {480, 283.5, 960, 540}},      // the first monitor's work area
        {Point{2000, 500}, {2160, 192.5, 960, 540}},    // the second
        {Point{-50, -50}, {2160, 192.5, 960, 540}},     // under none: the primary
        {std::nullopt, {2160, 192.5, 960, 540}},
    };
    for (auto& c : cases) EXPECT_EQ(initialFrame(two, c.pointer, std::nullopt), c.frame);
    std::vector<Monitor> noPrimary{two[0]};
    EXPECT_EQ(monitorFor(noPrimary, Point{5000, 5000}), 0u);
    EXPECT_EQ(monitorFor({}, Point{0, 0}), std::nullopt);
    EXPECT_EQ(initialFrame({}, std::nullopt, std::nullopt), (QuickFrame{0, 0, 960, 540}));
}

TEST(QuickPlacement, ASecondPlayerCascadesFromTheLast) {
    QuickFrame last{2160, 192.5, 960, 540};
    EXPECT_EQ(initialFrame(two, Point{100, 100}, last), (QuickFrame{2184, 216.5, 960, 540}));
    // At the work area's edge it starts again at the edge.
    QuickFrame nearEdge{2390, 350, 960, 540};
    EXPECT_EQ(initialFrame(two, std::nullopt, nearEdge), (QuickFrame{1920, 25, 960, 540}));
}

}  // namespace
}  // namespace orlen
