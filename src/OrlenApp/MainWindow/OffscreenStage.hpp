#pragma once
// One widget tree kept on an off-screen stage: mapped inside a host that takes
// no room in a tiny undecorated window, laid out at the width and height
// given (or its own natural height), and drawn by its own render nodes into
// pixels whenever asked. The toolkit's dark variant is what the stage asks
// while it lives. Main thread only.
#include <memory>
#include <optional>

#include "MainWindow/OffscreenShot.hpp"
#include "MediaShell/RGB.hpp"

namespace Gtk {
class Widget;
}

namespace orlen {

class OffscreenStage {
public:
    // Holds `view` (kept by the caller; unparented again when the stage goes)
    // `width` × `height` points; a height of 0 is the tree's natural height.
    // With a `ground`, every capture lays that opaque colour under the tree,
    // as a window's background would be.
    OffscreenStage(Gtk::Widget& view, int width, int height, bool dark, std::optional<RGB> ground = std::nullopt);
    ~OffscreenStage();
    OffscreenStage(const OffscreenStage&) = delete;
    OffscreenStage& operator=(const OffscreenStage&) = delete;

    int width() const;
    int height() const;
    // The tree's natural height at the stage's width (at least 1 point).
    double measureHeight() const;
    void setHeight(int height);
    // Lays the tree out at the stage's size now.
    void layout();

    // The rectangle (`x`, `y`, `w` × `h` points of the tree) as the tree draws
    // it now, `scale` pixels per point, 8-bit straight RGBA; what lies outside
    // the stage is transparent. None when nothing could be drawn.
    std::optional<OffscreenShot::Bitmap> capture(double x, double y, double w, double h, double scale = 2) const;
    // The whole stage.
    std::optional<OffscreenShot::Bitmap> capture(double scale = 2) const;

private:
    class Host;
    struct Window;
    std::unique_ptr<Window> window_;
    Host* host_ = nullptr;
    Gtk::Widget& view_;
    std::optional<RGB> ground_;
};

}  // namespace orlen
