#include "MainWindow/OffscreenShot.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>

#include <gtkmm.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "QXMenuKit/QXRender.hpp"

namespace orlen {

namespace {

// Holds one tree mapped while taking no room itself: the tree is laid out at
// the width and height given, whatever the host's own allocation.
class Host : public Gtk::Widget {
public:
    Host() : Glib::ObjectBase("OrlenOffscreenHost") {}
    ~Host() override { release(); }

    void hold(Gtk::Widget& child, int width) {
        child_ = &child;
        width_ = width;
        child.set_parent(*this);
    }
    void release() {
        if (child_) child_->unparent();
        child_ = nullptr;
    }
    void setHeight(int height) {
        height_ = height;
        queue_allocate();
    }
    // The tree's natural height at the width, or none when it cannot be measured.
    double measureHeight() const {
        int minimum = 0, natural = 0, mb = -1, nb = -1;
        child_->measure(Gtk::Orientation::VERTICAL, width_, minimum, natural, mb, nb);
        double h = natural;
        if (!std::isfinite(h) || h < 1 || h >= 100000) h = minimum;
        return std::max(1.0, std::ceil(h));
    }
    // Lays the tree out at the current size now.
    void layout() { child_->size_allocate(Gtk::Allocation(0, 0, width_, height_), -1); }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override {
        minimum = natural = 0;
        minimum_baseline = natural_baseline = -1;
    }
    void size_allocate_vfunc(int, int, int) override {
        if (child_) layout();
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override {}  // nothing shows on screen

private:
    Gtk::Widget* child_ = nullptr;
    int width_ = 0, height_ = 1;
};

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

// The toolkit's dark variant for the time of one render.
class DarkFor {
public:
    explicit DarkFor(bool dark) {
        settings_ = Gtk::Settings::get_default();
        if (!settings_) return;
        was_ = settings_->property_gtk_application_prefer_dark_theme().get_value();
        settings_->property_gtk_application_prefer_dark_theme() = dark;
    }
    ~DarkFor() {
        if (settings_) settings_->property_gtk_application_prefer_dark_theme() = was_;
    }

private:
    Glib::RefPtr<Gtk::Settings> settings_;
    bool was_ = false;
};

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
    auto bytes = g_bytes_new(bm.data.data(), bm.data.size());
    GdkTexture* texture = gdk_memory_texture_new(bm.width, bm.height, GDK_MEMORY_R8G8B8A8, bytes, bm.bytesPerRow);
    g_bytes_unref(bytes);
    GBytes* encoded = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    if (!encoded) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(encoded, &size));
    std::string out(data, size);
    g_bytes_unref(encoded);
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<OffscreenShot::Frame> OffscreenShot::renderFrame(Gtk::Widget& view, int width, bool dark,
                                                               double settle) {
    if (!gtk_is_initialized() && !gtk_init_check()) return std::nullopt;
    DarkFor scheme(dark);
    Gtk::Window window;
    window.set_decorated(false);
    window.set_default_size(1, 1);
    window.set_focusable(false);
    window.set_can_focus(false);
    window.set_title("Orlen off-screen picture");
    auto* host = Gtk::make_managed<Host>();
    host->hold(view, width);
    window.set_child(*host);
    double height = host->measureHeight();
    host->setHeight(int(height));
    window.set_visible(true);  // mapped, so the tree draws; the host shows none of it
    host->layout();

    bool settled = false;
    for (int pass = 0; pass < settlePasses; ++pass) {
        runLoop(settle);
        const double again = host->measureHeight();
        if (std::abs(again - height) < 0.5) {
            settled = true;
            break;
        }
        height = again;
        host->setHeight(int(height));
        host->layout();
    }

    std::optional<Frame> frame;
    // The whole allocation the host gave, margins included.
    const int w = width, h = int(height);
    if (w > 0 && h > 0) {
        // The tree's own render nodes, drawn as its host would draw it.
        auto pixels = qx::QXRender::pixels(w, h, 2, [&](Gtk::Snapshot& snap) {
            gtk_widget_snapshot_child(GTK_WIDGET(host->gobj()), view.gobj(), snap.gobj());
        });
        if (pixels.width > 0 && pixels.height > 0) {
            Frame f;
            f.settled = settled;
            f.image.width = pixels.width;
            f.image.height = pixels.height;
            f.image.bytesPerRow = std::size_t(pixels.width) * 4;
            f.image.data = std::move(pixels.rgba);
            f.image.pointWidth = w;
            f.image.pointHeight = h;
            frame = std::move(f);
        }
    }
    host->release();
    window.set_visible(false);
    window.unset_child();
    return frame;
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
