#pragma once
// Off-screen pictures of the kit's drawings: the same painters draw into a
// snapshot that is rendered to pixels, so no window opens and no focus moves.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Snapshot;
class Widget;
}

namespace qx {

struct QXPixels {
    int width = 0;   // in pixels
    int height = 0;
    // Straight (not premultiplied) RGBA, 8 bits per channel, row after row.
    std::vector<std::uint8_t> rgba;

    struct Pixel {
        int r, g, b, a;
        bool operator==(const Pixel&) const = default;
    };
    Pixel at(int x, int y) const;

    // Reads a PNG file; none when it cannot be read as one.
    static std::optional<QXPixels> readPng(const std::filesystem::path& path);
};

struct QXRender {
    using Draw = std::function<void(Gtk::Snapshot&)>;

    // Draws a `width` × `height` picture (in the kit's points) at `scale`
    // pixels per point on a transparent ground (no pixels at all when there is
    // no display to initialise the toolkit with).
    static QXPixels pixels(double width, double height, double scale, const Draw& draw);
    // The same, written whole as a PNG file; answers the reason on failure.
    static std::optional<std::string> png(const std::filesystem::path& path, double width, double height,
                                          double scale, const Draw& draw);
    // A mapped widget as it draws now (it must sit in a shown window), at
    // `scale` pixels per point.
    static std::optional<std::string> png(const std::filesystem::path& path, Gtk::Widget& widget, double scale = 1);
};

}  // namespace qx
