/*
 * Keeps a widget tree mapped in a tiny window and turns its drawing into bitmaps on request. The
 * host between them reports no size to the window, yet allocates the tree at its own stored width
 * and height, so the layout depends on the stage alone. The constructor parents the tree, sizes
 * it, shows the window and lays out, in that order; later captures draw the tree's nodes directly,
 * past the host's empty drawing.
 */
#include "MainWindow/OffscreenStage.hpp"

#include <cmath>

#include <gtkmm.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXRender.hpp"

namespace orlen {

// Holds one tree mapped while taking no room itself: the tree is laid out at
// the width and height given, whatever the host's own allocation.
class OffscreenStage::Host : public Gtk::Widget {
public:
    Host(Gtk::Widget& child, int width) : Glib::ObjectBase("OrlenOffscreenHost"), child_(&child), width_(width) {
        // set_parent makes the host responsible for unparenting the child again, which release
        // does.
        child.set_parent(*this);
    }

    // Clearing the pointer makes a second call harmless; both the stage's destructor and letGo_
    // can lead here.
    void release() {
        if (child_) child_->unparent();
        child_ = nullptr;
    }
    int width() const { return width_; }
    int height() const { return height_; }
    void setHeight(int height) {
        height_ = std::max(1, height);
        // This only requests an allocation for later; layout applies the new height at once.
        queue_allocate();
    }
    double measureHeight() const {
        if (!child_) return 1;
        int minimum = 0, natural = 0, mb = -1, nb = -1;
        child_->measure(Gtk::Orientation::VERTICAL, width_, minimum, natural, mb, nb);
        double h = natural;
        // A natural height out of range gives way to the minimum: natural 250000 with minimum 320
        // yields 320.
        if (!std::isfinite(h) || h < 1 || h >= 100000) h = minimum;
        return std::max(1.0, std::ceil(h));
    }
    void layout() {
        if (child_) child_->size_allocate(Gtk::Allocation(0, 0, width_, height_), -1);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override {
        // Zero in both directions keeps the tree's size from enlarging the window.
        minimum = natural = 0;
        minimum_baseline = natural_baseline = -1;
    }
    void size_allocate_vfunc(int, int, int) override { layout(); }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override {}  // nothing shows on screen

private:
    Gtk::Widget* child_;
    int width_, height_ = 1;
    // Declared after child_, which its callback uses.
    qx::QXChildRelease letGo_{*this, [this] { release(); }};
};

// The window and the toolkit's dark variant it asked for.
struct OffscreenStage::Window {
    // The settings object is shared by the whole application, so the dark preference changes for
    // its other windows too until the destructor puts back the value found. Overlapping stages
    // must end in reverse order for the first value to return.
    Gtk::Window window;
    Glib::RefPtr<Gtk::Settings> settings = Gtk::Settings::get_default();
    bool wasDark = false;

    explicit Window(bool dark) {
        if (settings) {
            wasDark = settings->property_gtk_application_prefer_dark_theme().get_value();
            settings->property_gtk_application_prefer_dark_theme() = dark;
        }
        window.set_decorated(false);
        window.set_default_size(1, 1);
        window.set_focusable(false);
        window.set_can_focus(false);
        window.set_title("Orlen off-screen picture");
    }
    ~Window() {
        if (settings) settings->property_gtk_application_prefer_dark_theme() = wasDark;
    }
};

OffscreenStage::OffscreenStage(Gtk::Widget& view, int width, int height, bool dark, std::optional<RGB> ground)
    : window_(std::make_unique<Window>(dark)), view_(view), ground_(ground) {
    host_ = Gtk::make_managed<Host>(view, width);
    window_->window.set_child(*host_);
    // Measured after the theme is chosen and the tree is inside the window, so its styling counts;
    // a height of 0 or less asks for this.
    host_->setHeight(height > 0 ? height : int(host_->measureHeight()));
    window_->window.set_visible(true);  // mapped, so the tree draws; the host shows none of it
    host_->layout();
}

OffscreenStage::~OffscreenStage() {
    // The view belongs to the caller, so it is detached before the window and host go away.
    host_->release();
    window_->window.set_visible(false);
    window_->window.unset_child();
}

int OffscreenStage::width() const { return host_->width(); }
int OffscreenStage::height() const { return host_->height(); }
double OffscreenStage::measureHeight() const { return host_->measureHeight(); }
void OffscreenStage::setHeight(int height) { host_->setHeight(height); }
void OffscreenStage::layout() { host_->layout(); }

std::optional<OffscreenShot::Bitmap> OffscreenStage::capture(double x, double y, double w, double h,
                                                             double scale) const {
    if (w <= 0 || h <= 0) return std::nullopt;
    // The tree's own render nodes, drawn as its host would draw it.
    auto pixels = qx::QXRender::pixels(w, h, scale, [&](Gtk::Snapshot& snap) {
        // Shifting by the negative origin brings the tree's point (x, y) to the picture's corner:
        // x = 100 moves everything 100 points left.
        const graphene_point_t offset = GRAPHENE_POINT_INIT(float(-x), float(-y));
        gtk_snapshot_save(snap.gobj());
        gtk_snapshot_translate(snap.gobj(), &offset);
        if (ground_) {
            const GdkRGBA colour{float(ground_->r), float(ground_->g), float(ground_->b), 1};
            // Given in the tree's coordinates after the shift, so the ground covers the stage and
            // not the parts of a capture beyond it.
            const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width()), float(height()));
            gtk_snapshot_append_color(snap.gobj(), &colour, &area);
        }
        // Draws the child directly, because the host's own snapshot is empty.
        gtk_widget_snapshot_child(GTK_WIDGET(host_->gobj()), view_.gobj(), snap.gobj());
        gtk_snapshot_restore(snap.gobj());
    });
    if (pixels.width <= 0 || pixels.height <= 0) return std::nullopt;
    OffscreenShot::Bitmap image;
    image.width = pixels.width;
    image.height = pixels.height;
    image.bytesPerRow = std::size_t(pixels.width) * 4;
    image.data = std::move(pixels.rgba);
    image.pointWidth = w;
    image.pointHeight = h;
    return image;
}

std::optional<OffscreenShot::Bitmap> OffscreenStage::capture(double scale) const {
    return capture(0, 0, width(), height(), scale);
}

}  // namespace orlen
