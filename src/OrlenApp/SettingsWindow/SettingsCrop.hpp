#pragma once
// How a settings render's picture is cut and written: the lowest row whose
// pixels differ from the ground, the crop below it (a margin, and for the
// whole window at least its height), the PNG and the result line.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

typedef struct _GdkTexture GdkTexture;

namespace orlen {

// Pixels as the crop reads them: row after row of interleaved samples.
struct SettingsBitmap {
    int width = 0, height = 0;  // in pixels
    int bitsPerSample = 8;
    int samplesPerPixel = 4;
    std::size_t bytesPerRow = 0;
    const std::uint8_t* data = nullptr;
};

struct SettingsCrop {
    static constexpr double marginPoints = 24;
    // A sample differing from the ground's by more than this is content.
    static constexpr int tolerance = 5;

    // The rows down to the lowest one holding content, searched from the
    // bottom row up in every fourth column from the first one: column
    // min(width - 1, fromX + 2) against the ground pixel in column width - 3
    // when fromX is 1 or more, else column 0 against column 2 (the ground
    // pixel kept inside a narrower picture), both in the bottom row. 0 when
    // no row holds content; the full height for a bitmap it cannot read.
    static int contentHeight(const SettingsBitmap& bitmap, int fromX);

    // The top of a picture encoded as PNG, and what its line reports.
    struct Cut {
        std::string png;
        int contentRows = 0;  // pixel rows down to the lowest content
        double scale = 0;     // pixels per point
        long heightPoints() const;
    };
    // `texture` cut as write() cuts it; else why not ("no bitmap", "no crop", "no png").
    static std::expected<Cut, std::string> cut(GdkTexture* texture, double pointWidth,
                                               std::optional<double> windowFloor, double paneX);
    // Writes the top of `texture` (drawn `pointWidth` points wide) to `path`:
    // cut `marginPoints` below the content right of `paneX` points, and no
    // shorter than `windowFloor` points when given. Answers the result line:
    // "wrote <path> tab=<tab> look=<look> height_pt=<h> scale=<s>", or
    // "FAIL <path> " and "no bitmap" (no texture), "no crop", "no png" or the
    // write's failure.
    static std::string write(GdkTexture* texture, double pointWidth, const std::string& path, const std::string& tab,
                             const std::string& look, std::optional<double> windowFloor, double paneX);

    // A scale as the line writes it: at least one digit after the point ("2.0").
    static std::string scaleText(double scale);
};

}  // namespace orlen
