// bench_attention <folder>: writes a 3000x3000 JPEG of coloured bands to
// <folder>/artwork.jpg, then prints the median time `AdaptiveAccent::dominant`
// takes on its bytes over 5 runs (decoding scaled while loading included).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MediaShell/AdaptiveAccent.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path file = std::filesystem::path(argv[1]) / "artwork.jpg";
    const int side = 3000;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
    guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    // A row may be padded beyond its 9,000 bytes of pixels, so rows are stepped by this stride and
    // not by side * 3.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            guchar* q = p + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            // Red makes seven vertical bands from 40 to 220: at x = 1500, 1500 * 7 / 3000 is 3,
            // giving 130. Green rises from 0 at the top to 254 in the last row.
            q[0] = static_cast<guchar>(40 + (x * 7 / side) * 30), q[1] = static_cast<guchar>(y * 255 / side),
            q[2] = static_cast<guchar>((x ^ y) & 0xFF);
        }
    if (!gdk_pixbuf_save(pixbuf, file.c_str(), "jpeg", nullptr, "quality", "90", nullptr)) return 1;
    g_object_unref(pixbuf);
    std::ifstream in(file, std::ios::binary);
    // Read in full before the clock starts, so the times leave out the disk. The inner parentheses
    // keep the line from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::vector<double> times;
    bool found = false;
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        found = orlen::AdaptiveAccent::dominant(bytes).has_value();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    // After sorting, index 2 is the middle of the five; changing the number of runs means changing
    // this index too.
    std::printf("dominant_3000px_jpeg_ms %.1f ms\n", times[2]);
    std::printf("dominant_found %d -\n", found ? 1 : 0);
    return 0;
}
