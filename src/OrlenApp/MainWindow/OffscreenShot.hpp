#pragma once
// Any widget tree rendered to a PNG file without being seen: the tree is kept
// mapped inside a host that takes no room in a tiny undecorated window, laid
// out at the width asked and its own full height, left to settle on the main
// loop, and drawn by its own render nodes at twice its size. Every picture
// passes a gate that refuses a frame under 48 points tall, one whose height
// was still changing, and one with more than 1% placeholder yellow; a refused
// picture is still written, as "rejected-<name>.png", so it can be looked at.
// Main loop only; the settle periods run the main loop (timers and the tree's
// own appearance work run meanwhile).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace orlen {

struct OffscreenShot {
    // Pixels as the gate reads them: row after row, interleaved samples.
    struct Bitmap {
        int width = 0, height = 0;  // in pixels
        int bitsPerSample = 8;
        int samplesPerPixel = 4;
        bool planar = false;
        std::size_t bytesPerRow = 0;
        std::vector<std::uint8_t> data;
        double pointWidth = 0, pointHeight = 0;  // the size in points
    };
    struct Frame {
        Bitmap image;  // 8-bit straight RGBA at twice the size in points
        bool settled = false;
    };

    static constexpr double floorPoints = 48;
    static constexpr double placeholderLimit = 0.01;
    static constexpr int settlePasses = 5;

    // Statuses of write: 0 written, 2 no frame or no PNG, 3 the write failed,
    // 4 too much placeholder, 5 under the floor, 6 still changing.
    static int write(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                     const std::string& name, double settle);
    // The tree rendered, or none. The caller keeps `view`; it is unparented again afterwards.
    static std::optional<Frame> renderFrame(Gtk::Widget& view, int width, bool dark, double settle);
    // The share of pixels in the placeholder yellow (R > 248, G 198..210,
    // B <= 6); 1 for a bitmap the count cannot read.
    static double placeholderFraction(const Bitmap& bitmap);
    static bool isPlaceholder(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // The PNG file's bytes; none when it cannot be encoded.
    static std::optional<std::string> png(const Bitmap& bitmap);

protected:
    // printf-style text of at most 1023 bytes.
    static std::string format(const char* fmt, auto... args) {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, fmt, args...);
        return buffer;
    }
};

}  // namespace orlen
