#pragma once
// A review picture of the grouped shelf, drawn from fixed sample data without
// showing a window: the same four entries (two series, two films) once in the
// light palette and once in the dark, side by side on a 1560 × 360 sheet,
// written as a PNG. A frame of fewer than four distinct colours on a 31 px
// sampling grid is taken for a blank render and nothing is written. Main loop
// only: it builds widgets and a shell state.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "QXMenuKit/QXRender.hpp"

namespace orlen {

struct ShelfPreview {
    static constexpr int width = 1560;
    static constexpr int height = 360;
    static constexpr int grid = 31;

    class Err : public std::runtime_error {
    public:
        enum class Kind { blank, noBitmap, encodeFailed };
        Err(Kind kind, std::size_t colors = 0);
        Kind kind() const { return kind_; }
        std::size_t colors() const { return colors_; }

    private:
        Kind kind_;
        std::size_t colors_;
    };

    // Renders the sample sheet and writes it to `path` (replaced whole; a
    // missing folder is not made). Answers the drawn entries' titles. Throws
    // Err, or std::filesystem::filesystem_error when the file cannot be written.
    static std::vector<std::string> renderPNG(const std::string& path);

    // The check and the write of a rendered frame, as renderPNG does them.
    static void writeChecked(const qx::QXPixels& frame, const std::string& path);
    // Distinct colours at x, y = 4, 35, 66, ... inside the bitmap.
    static std::size_t distinctColors(const qx::QXPixels& frame);
};

}  // namespace orlen
