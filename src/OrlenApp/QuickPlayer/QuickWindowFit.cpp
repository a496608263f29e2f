/*
 * Works out the frame a player window should take for a film and the aspect that user resizing
 * should keep, touching no window itself. The caller passes the same State to successive calls:
 * the first usable call sizes the window, and later ones mostly answer only the resize aspect.
 */
#include "OrlenApp/QuickPlayer/QuickWindowFit.hpp"

#include <algorithm>
#include <cmath>

namespace orlen::QuickWindowFit {

namespace {
double nearest(double v) { return static_cast<double>(std::lround(v)); }
// Relative to b: 1.78 against 1.75 is 1.7 % apart and counts as the same shape.
bool differ(double a, double b) { return std::abs(a - b) / b > aspectSlack; }
}  // namespace

Result fit(State& state, const Input& input) {
    Result result;
    if (input.width < 1 || input.height < 1) return result;
    const double w = static_cast<double>(input.width), h = static_cast<double>(input.height);
    const double a = w / h;

    // 1: the resize aspect follows this film (or the bent shape made for it).
    if (state.dragShape && !differ(state.dragShape->first, a))
        result.resizeAspect = state.dragShape->second;
    else
        result.resizeAspect = QuickSize{w, h};

    // 2: one re-fit for a changed shape, while the user has not resized.
    if (state.sizedToFilm) {
        // A frame that no longer equals the fitted size means the user resized, which rules the
        // re-fit out.
        bool refit = !state.shapeCorrected && state.fittedAspect && differ(a, *state.fittedAspect) &&
                     state.fittedSize &&
                     *state.fittedSize == QuickSize{input.frame.width, input.frame.height};
        if (!refit) return result;
        state.shapeCorrected = true;
        // Cleared before the full-screen test, so a fit put off by full screen is made by a later
        // call.
        state.sizedToFilm = false;
    }
    // 3
    if (input.fullscreen) return result;
    // 4
    state.sizedToFilm = true;
    state.fittedAspect = a;

    // 5-8: the size.
    const QuickFrame& v = input.workArea;
    // The 1.0 stops enlarging: 1920x1080 in a 1920x1040 work area gives min(0.8, 0.770, 1), so
    // 1479x832.
    double scale = std::min({v.width * screenShare / w, v.height * screenShare / h, 1.0});
    double width = nearest(scale * w), height;
    if (width < minimumFittedWidth) {
        width = minimumFittedWidth;
        height = nearest(h * minimumFittedWidth / w);
    } else {
        height = nearest(scale * h);
    }
    // Runs after the minimum width, which can make a film too tall: 400x1600 in a 1920x1000 area
    // becomes 480x1920, then 360x850.
    if (v.height * heightCap < height) {
        height = nearest(v.height * heightCap);
        width = std::max(nearest(height * w / h), windowMinimumWidth);
    }
    // 9: a bent shape is what resizing keeps.
    if (differ(width / height, a)) {
        state.dragShape = std::make_pair(a, QuickSize{width, height});
        result.resizeAspect = QuickSize{width, height};
    } else {
        state.dragShape.reset();
    }

    // 10-11: centred where the window was, or in the work area.
    QuickFrame frame{input.frame.x + input.frame.width / 2 - width / 2, input.frame.y + input.frame.height / 2 - height / 2,
                     width, height};
    // The overlap is measured across the width only.
    double inside = std::max(0.0, std::min(frame.x + frame.width, v.x + v.width) - std::max(frame.x, v.x));
    if (inside < onScreenShare * frame.width) {
        frame.x = v.x + v.width / 2 - width / 2;
        frame.y = v.y + v.height / 2 - height / 2;
    }
    result.frame = frame;
    // 13
    state.fittedSize = QuickSize{width, height};
    return result;
}

}  // namespace orlen::QuickWindowFit
