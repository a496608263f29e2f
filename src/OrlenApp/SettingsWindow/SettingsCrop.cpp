/*
 * Trims a rendered settings pane to its content and saves it as PNG. `write` calls `cut`, which
 * downloads the texture, has `contentHeight` find the last row that differs from the background,
 * and encodes the rows kept. Failures travel back as text, and `write` turns either outcome into
 * one report line.
 */
#include "SettingsWindow/SettingsCrop.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <gdk/gdk.h>

#include "Platform/AtomicFile.hpp"

namespace orlen {

namespace {

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

}  // namespace

// Scans upwards from the bottom row and returns the number of rows down to the lowest one with
// content, or 0 for a uniform bitmap. A layout it can't read yields the full height, so nothing is
// cut off.
int SettingsCrop::contentHeight(const SettingsBitmap& bm, int fromX) {
    if (bm.width <= 0 || bm.height <= 0 || !bm.data || bm.samplesPerPixel < 3 || bm.bitsPerSample != 8)
        return std::max(bm.height, 0);
    int first = 0, reference = 2;
    // With a pane edge given, only columns right of it count, and the background sample comes from
    // near the right edge. For width 1000 and `fromX` 200, the scan starts at column 202 and the
    // reference is column 997.
    if (fromX >= 1) {
        first = std::min(bm.width - 1, fromX + 2);
        reference = bm.width - 3;
    }
    // Keeps the sample inside narrow bitmaps: width 2 with a pane edge would give column -1, which
    // becomes 0.
    reference = std::clamp(reference, 0, bm.width - 1);
    const std::size_t step = std::size_t(bm.samplesPerPixel);
    const std::uint8_t* ground = bm.data + std::size_t(bm.height - 1) * bm.bytesPerRow + std::size_t(reference) * step;
    for (int y = bm.height - 1; y >= 0; --y) {
        const std::uint8_t* row = bm.data + std::size_t(y) * bm.bytesPerRow;
        for (int x = first; x < bm.width; x += 4) {
            const std::uint8_t* p = row + std::size_t(x) * step;
            for (int s = 0; s < 3; ++s)
                if (std::abs(int(p[s]) - int(ground[s])) > tolerance) return y + 1;
        }
    }
    return 0;
}

std::string SettingsCrop::scaleText(double scale) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, scale);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A whole number prints without a point, so 2 becomes "2.0" while 1.5 stays. The letters in
    // the set leave exponents, "inf" and "nan" untouched.
    if (text.find_first_of(".einf") == std::string::npos) text += ".0";
    return text;
}

// Measures the content alone, without margin or window floor; 301 rows at scale 2 give 151.
long SettingsCrop::Cut::heightPoints() const { return std::lround(double(contentRows) / std::max(scale, 0.01)); }

std::expected<SettingsCrop::Cut, std::string> SettingsCrop::cut(GdkTexture* texture, double pointWidth,
                                                                std::optional<double> windowFloor, double paneX) {
    if (!texture) return std::unexpected("no bitmap");
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    if (width <= 0 || height <= 0) return std::unexpected("no crop");
    // The texture's pixels in the toolkit's default layout (four 8-bit samples).
    const std::size_t stride = std::size_t(width) * 4;
    // Declared before `top` and `cropped` so that it is freed after them: they use these pixels
    // without copying.
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[stride * std::size_t(height)]);
    gdk_texture_download(texture, pixels.get(), stride);
    const SettingsBitmap bitmap{width, height, 8, 4, stride, pixels.get()};

    Cut result;
    result.scale = double(width) / std::max(pointWidth, 1.0);
    result.contentRows = contentHeight(bitmap, int(paneX * result.scale));
    const int margin = int(marginPoints * result.scale);
    const int floor = windowFloor ? int(*windowFloor * result.scale) : 0;
    // The window floor can lengthen the crop but never past the texture. At scale 2 a floor of 400
    // points asks for 800 rows, and a texture 700 high gives 700.
    const int rows = std::min(std::max(floor, result.contentRows + margin), height);
    if (rows <= 0) return std::unexpected("no crop");

    // The top rows as they are: the crop shares the downloaded pixels.
    std::unique_ptr<GBytes, BytesUnref> top(g_bytes_new_static(pixels.get(), stride * std::size_t(rows)));
    std::unique_ptr<GdkTexture, ObjectUnref> cropped(
        gdk_memory_texture_new(width, rows, GDK_MEMORY_DEFAULT, top.get(), stride));
    if (!cropped) return std::unexpected("no crop");
    std::unique_ptr<GBytes, BytesUnref> png(gdk_texture_save_to_png_bytes(cropped.get()));
    gsize size = 0;
    const void* data = png ? g_bytes_get_data(png.get(), &size) : nullptr;
    if (!data || size == 0) return std::unexpected("no png");
    result.png.assign(static_cast<const char*>(data), size);
    return result;
}

// The file is written only once the whole PNG exists in memory, so a failed cut leaves `path`
// untouched.
std::string SettingsCrop::write(GdkTexture* texture, double pointWidth, const std::string& path,
                                const std::string& tab, const std::string& look, std::optional<double> windowFloor,
                                double paneX) {
    const auto made = cut(texture, pointWidth, windowFloor, paneX);
    if (!made) return "FAIL " + path + " " + made.error();
    if (auto failure = AtomicFile::write(path, made->png)) return "FAIL " + path + " " + *failure;
    return "wrote " + path + " tab=" + tab + " look=" + look + " height_pt=" + std::to_string(made->heightPoints()) +
           " scale=" + scaleText(made->scale);
}

}  // namespace orlen
