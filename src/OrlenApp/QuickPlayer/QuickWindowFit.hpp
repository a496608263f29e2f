#pragma once
// How a Quick Player window takes a film's shape: as large as the film up to
// 80 % of the screen's work area, never enlarged, never narrower than 480 px
// and never taller than 85 % of the work area; centred on where it was, or in
// the work area when less than 95 % of it would lie there. One re-fit is
// allowed when the real picture turns out to have another shape than the
// file's header said, unless the user has resized the window meanwhile; a
// window in full screen is never re-fitted. Whenever the fitted size bends the
// film's aspect (the minimum width or the height cap), user resizing keeps the
// fitted size's aspect instead of the film's.
//
// Pure: the window's state between fits is the caller's and passed in. On
// this platform the window's frame is its content (its title bar draws
// inside), so frame and content sizes are one.
#include <cstdint>
#include <optional>
#include <utility>

namespace orlen {

struct QuickSize {
    double width = 0, height = 0;
    bool operator==(const QuickSize&) const = default;
};

struct QuickFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QuickFrame&) const = default;
};

namespace QuickWindowFit {

inline constexpr double screenShare = 0.8;
inline constexpr double heightCap = 0.85;
inline constexpr double minimumFittedWidth = 480;
inline constexpr double windowMinimumWidth = 360;
inline constexpr double aspectSlack = 0.02;
inline constexpr double onScreenShare = 0.95;

// What a window keeps between fits.
struct State {
    bool sizedToFilm = false;
    std::optional<double> fittedAspect;
    std::optional<QuickSize> fittedSize;
    bool shapeCorrected = false;
    // The film aspect and the content size whose aspect user resizing keeps.
    std::optional<std::pair<double, QuickSize>> dragShape;
};

struct Input {
    std::int64_t width = 0, height = 0;  // the film's picture, pixels
    QuickFrame workArea;                 // the screen's work area
    QuickFrame frame;                    // the window now
    bool fullscreen = false;
};

struct Result {
    // The aspect user resizing keeps (a width and height), when to be set.
    std::optional<QuickSize> resizeAspect;
    // The window's new frame; none leaves it where and as it is.
    std::optional<QuickFrame> frame;
};

// Updates `state` and answers what to do with the window.
Result fit(State& state, const Input& input);

}  // namespace QuickWindowFit
}  // namespace orlen
