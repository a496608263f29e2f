#include "MainWindow/OffscreenShot.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>

#include <gtkmm.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "MainWindow/OffscreenStage.hpp"

namespace orlen {

namespace {

// Runs the main loop for `seconds`.
void runLoop(double seconds) {
    bool done = false;
    auto timer = Glib::signal_timeout().connect(
        [&done] {
            done = true;
            return false;
        },
        unsigned(std::max(1.0, seconds * 1000)));
    auto context = Glib::MainContext::get_default();
    while (!done) context->iteration(true);
}

}  // namespace

bool OffscreenShot::isPlaceholder(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r > 248 && g >= 198 && g <= 210 && b <= 6;
}

double OffscreenShot::placeholderFraction(const Bitmap& bm) {
    if (bm.data.empty() || bm.bitsPerSample != 8 || bm.samplesPerPixel < 3 || bm.planar || bm.width <= 0 ||
        bm.height <= 0)
        return 1.0;
    if (bm.bytesPerRow * std::size_t(bm.height) > bm.data.size()) return 1.0;
    std::size_t count = 0;
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x) {
            const std::uint8_t* p = &bm.data[std::size_t(y) * bm.bytesPerRow + std::size_t(x) * bm.samplesPerPixel];
            if (isPlaceholder(p[0], p[1], p[2])) ++count;
        }
    return double(count) / (double(bm.width) * double(bm.height));
}

std::optional<std::string> OffscreenShot::png(const Bitmap& bm) {
    if (bm.width <= 0 || bm.height <= 0 || bm.samplesPerPixel != 4 || bm.bitsPerSample != 8 || bm.planar)
        return std::nullopt;
    if (bm.bytesPerRow < std::size_t(bm.width) * 4 || bm.data.size() < bm.bytesPerRow * std::size_t(bm.height))
        return std::nullopt;
    // Straight RGBA as it is; zlib's fastest level: a review picture is
    // written once and read by eye, so a few percent of size is not worth
    // four times the encoding.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(bm.data.data(), GDK_COLORSPACE_RGB, TRUE, 8, bm.width, bm.height,
                                                 int(bm.bytesPerRow), nullptr, nullptr);
    if (!pixbuf) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    char compressionKey[] = "compression", fastest[] = "1";
    char* keys[] = {compressionKey, nullptr};
    char* values[] = {fastest, nullptr};
    const gboolean saved = gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, "png", keys, values, nullptr);
    g_object_unref(pixbuf);
    std::optional<std::string> out;
    if (saved && buffer && size > 0) out.emplace(buffer, size);
    g_free(buffer);
    return out;
}

std::optional<OffscreenShot::Frame> OffscreenShot::renderFrame(Gtk::Widget& view, int width, bool dark,
                                                               double settle) {
    if (!gtk_is_initialized() && !gtk_init_check()) return std::nullopt;
    OffscreenStage stage(view, width, 0, dark);
    double height = stage.height();
    bool settled = false;
    for (int pass = 0; pass < settlePasses; ++pass) {
        runLoop(settle);
        const double again = stage.measureHeight();
        if (std::abs(again - height) < 0.5) {
            settled = true;
            break;
        }
        height = again;
        stage.setHeight(int(height));
        stage.layout();
    }
    // The whole allocation the host gave, margins included.
    auto image = stage.capture();
    if (!image) return std::nullopt;
    return Frame{std::move(*image), settled};
}

int OffscreenShot::write(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                         const std::string& name, double settle) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    auto frame = renderFrame(view, width, dark, settle);
    std::optional<std::string> data;
    if (frame) data = png(frame->image);
    if (!frame || !data) {
        std::cerr << "snapshot: could not render " << name << "\n";
        return 2;
    }
    const auto& image = frame->image;
    const double h = image.pointHeight;
    const double f = placeholderFraction(image);
    const bool accepted = h >= floorPoints && frame->settled && f <= placeholderLimit;
    const auto path = dir / ((accepted ? "" : "rejected-") + name + ".png");
    if (auto failure = AtomicFile::write(path, *data)) {
        std::cerr << "snapshot: " << *failure << "\n";
        return 3;
    }
    if (h < floorPoints) {
        std::cerr << format("snapshot: REJECTED %s: the frame is %dx%d px, under the %.0f-point floor: its height was "
                            "not measured, wrote %s\n",
                            name.c_str(), image.width, image.height, floorPoints, path.c_str());
        return 5;
    }
    if (frame->settled && accepted) {
        std::cout << format("wrote %s %dx%d placeholder %.2f%%", path.c_str(), image.width, image.height, f * 100)
                  << "\n";
        std::cout.flush();
        return 0;
    }
    if (frame->settled) {
        std::cerr << format("snapshot: REJECTED %s: %.1f%% of the frame is placeholder yellow (limit %.0f%%), wrote "
                            "%s\n",
                            name.c_str(), f * 100, placeholderLimit * 100, path.c_str());
        return 4;
    }
    std::cerr << format("snapshot: REJECTED %s: its height was still changing after %d passes (%dx%d px when taken), "
                        "so it may be clipped, wrote %s\n",
                        name.c_str(), settlePasses, image.width, image.height, path.c_str());
    return 6;
}

}  // namespace orlen
