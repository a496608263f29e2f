// The window's fit to a film on a 1440 x 875 work area: sizes, the minimum
// width and the height cap, the one re-fit for a changed shape, full screen,
// placement, and the aspect user resizing keeps.
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/QuickWindowFit.hpp"

namespace orlen {
namespace {

using namespace QuickWindowFit;
const QuickFrame workArea{0, 25, 1440, 875};
const QuickFrame initial{240, 192, 960, 540};

TEST(QuickWindowFit, SizesAFilmWithinTheScreen) {
    struct Case {
        std::int64_t w, h;
        QuickSize size;
        bool bent;
    } cases[] = {
        {1920, 1080, {1152, 648}, false},
        {320, 240, {480, 360}, false},
        {1080, 1920, {419, 744}, false},
        {1280, 720, {1152, 648}, false},
        {640, 360, {640, 360}, false},    // never enlarged
        {300, 500, {446, 744}, false},    // 480 wide, then capped at 85 % of the height
        {400, 1000, {360, 744}, true},    // capped, then widened to the window's minimum
        {100, 2000, {360, 744}, true},    // the window's minimum width
    };
    for (auto& c : cases) {
        State state;
        auto result = fit(state, {c.w, c.h, workArea, initial, false});
        ASSERT_TRUE(result.frame) << c.w << "x" << c.h;
        EXPECT_EQ((QuickSize{result.frame->width, result.frame->height}), c.size) << c.w << "x" << c.h;
        EXPECT_EQ(state.dragShape.has_value(), c.bent) << c.w << "x" << c.h;
        QuickSize film{double(c.w), double(c.h)};
        EXPECT_EQ(*result.resizeAspect, c.bent ? c.size : film) << c.w << "x" << c.h;
        EXPECT_EQ(state.fittedSize, c.size);
    }
}

TEST(QuickWindowFit, CentresOnTheWindowOrInTheWorkArea) {
    State state;
    auto result = fit(state, {1920, 1080, workArea, initial, false});
    EXPECT_EQ(*result.frame, (QuickFrame{144, 138, 1152, 648}));  // on the old centre (720, 462)
    State offScreen;
    result = fit(offScreen, {1920, 1080, workArea, {1000, 100, 960, 540}, false});
    EXPECT_EQ(*result.frame, (QuickFrame{144, 138.5, 1152, 648}));  // centred in the work area
}

TEST(QuickWindowFit, ReFitsOnceForAChangedShapeUnlessResizedOrFullScreen) {
    State state;
    auto first = fit(state, {720, 576, workArea, initial, false});
    QuickFrame fitted = *first.frame;
    // The picture turns out wider: one re-fit.
    auto second = fit(state, {1024, 576, workArea, fitted, false});
    ASSERT_TRUE(second.frame);
    EXPECT_EQ(second.frame->width, 1024);
    EXPECT_TRUE(state.shapeCorrected);
    // A second change only sets the resize aspect.
    auto third = fit(state, {720, 576, workArea, *second.frame, false});
    EXPECT_FALSE(third.frame);
    EXPECT_EQ(*third.resizeAspect, (QuickSize{720, 576}));

    // Resized by hand: no re-fit.
    State resized;
    fit(resized, {720, 576, workArea, initial, false});
    EXPECT_FALSE(fit(resized, {1024, 576, workArea, {0, 0, 800, 500}, false}).frame);
    // The same shape within 2 %: no re-fit.
    State close;
    auto fittedClose = *fit(close, {720, 576, workArea, initial, false}).frame;
    EXPECT_FALSE(fit(close, {726, 576, workArea, fittedClose, false}).frame);
    // Full screen: never fitted.
    State full;
    EXPECT_FALSE(fit(full, {1920, 1080, workArea, initial, true}).frame);
    EXPECT_FALSE(full.sizedToFilm);
    // No size: nothing at all.
    State none;
    auto nothing = fit(none, {0, 1080, workArea, initial, false});
    EXPECT_FALSE(nothing.frame);
    EXPECT_FALSE(nothing.resizeAspect);
}

}  // namespace
}  // namespace orlen
