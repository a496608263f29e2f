#pragma once
// Colours taken from a piece of artwork for the library window: the
// artwork's dominant colour, a variant of a colour that stays legible on a
// given background, and a quiet ground wash for a background. Pure functions;
// `dominant` decodes with gdk-pixbuf into images of its own, so any thread
// may call them.
#include <cstddef>
#include <optional>
#include <string_view>

#include "MediaShell/RGB.hpp"

namespace orlen {

struct AdaptiveAccent {
    // Hue (a fraction of the colour circle: 0 red, 1/3 green, 2/3 blue),
    // saturation and brightness, each from 0 to 1.
    struct HSB {
        double h = 0;
        double s = 0;
        double b = 0;

        static HSB from(const RGB& colour);
        RGB rgb() const;
        bool operator==(const HSB&) const = default;
    };

    // The longest side the colour count is taken over.
    static constexpr int sampleSide = 48;
    // Artwork declaring a larger side than this is refused before decoding.
    static constexpr int largestSide = 16384;

    // The average colour of the most common of 512 colour buckets over the
    // artwork scaled to 48 px on its longest side (orientation applied,
    // premultiplied 8-bit RGBA), skipping too dark, too light and too grey
    // pixels; none for bytes that are no readable image (a PNG or JPEG cut
    // short included), for artwork larger than `largestSide` on a side, and
    // when every pixel was skipped.
    static std::optional<RGB> dominant(std::string_view imageData);

    // The colour with its saturation capped at 0.62, brightened (on a dark
    // background) or darkened (on a light one) in steps of 0.03 until it
    // reaches `minRatio` against `background`, at most 25 tries; else `fallback`.
    static RGB legible(const RGB& colour, const RGB& background, double minRatio, const RGB& fallback);

    // The colour's hue, saturation at most 0.35, brightness at most 0.16 on a
    // dark base or at least 0.94 on a light one.
    static RGB groundWash(const RGB& colour, const RGB& base);
};

}  // namespace orlen
