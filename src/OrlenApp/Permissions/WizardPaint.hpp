#pragma once
// The small drawing pieces the wizard's screens share: a one-child holder,
// a rounded shape drawn behind its child (fill, inside stroke, dash, shadow),
// a holder that scales and fades its child in or pulses it, text set in the
// system font at a size, weight, colour and tracking, a plain button with
// no toolkit chrome, and the height of wrapped text as the screens measure it.
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <pangomm/fontdescription.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrlenApp/Permissions/QXDragHelperLook.hpp"
#include "PermissionKit/QXWizardColor.hpp"

namespace qx {

Gdk::RGBA rgba(QXWizardColor c);
QXColor kitColor(QXWizardColor c);
// Whether the toolkit animates (false is this system's reduce-motion).
bool animationsOn(const Gtk::Widget& widget);

// A widget holding one child at its own size, less nothing and plus nothing.
class QXBin : public Gtk::Widget {
public:
    ~QXBin() override;
    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return child_; }

protected:
    QXBin();
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    Gtk::Widget* child_ = nullptr;
};

// A rounded rectangle behind the child, padded around it.
struct QXShapeLook {
    double radius = 8;  // negative: a capsule (half the height)
    std::optional<QXWizardColor> fill;
    std::optional<QXWizardColor> stroke;  // drawn inside the bounds
    double lineWidth = 1;
    std::vector<double> dash;  // on, off
    std::optional<QXWizardColor> shadow;
    double shadowRadius = 0, shadowY = 0;
    int padX = 0, padY = 0;
    int minWidth = 0;
};

class QXShape : public QXBin {
public:
    explicit QXShape(QXShapeLook look, Gtk::Widget* child = nullptr);
    void setLook(QXShapeLook look);
    const QXShapeLook& look() const { return look_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    QXShapeLook look_;
};

// Scales and fades its child in from `fromScale` over `seconds`, or pulses
// it (up by a quarter and back); still when the toolkit does not animate.
class QXMotion : public QXBin {
public:
    explicit QXMotion(Gtk::Widget* child);
    ~QXMotion() override;
    void enter(double fromScale, double seconds, bool fade = true);
    void pulse(double seconds);
    // The scale and opacity drawn now.
    double scale() const { return scale_; }
    double opacity() const { return opacity_; }
    bool running() const { return tick_ != 0; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void start(double seconds, std::function<void(double)> step);
    guint tick_ = 0;
    double scale_ = 1, opacity_ = 1;
};

// Text in the system font at `size` points.
Gtk::Label* wizardLabel(const std::string& text, double size, Pango::Weight weight, QXWizardColor color,
                        double tracking = 0);
void setWizardText(Gtk::Label& label, double size, Pango::Weight weight, QXWizardColor color, double tracking = 0);

// A button that shows only its child; activating runs `action`.
Gtk::Button* plainButton(Gtk::Widget* face, std::function<void()> action);
// The style rules plain buttons need, loaded for `owner`'s display while it
// lives.
void attachPlainButtons(Gtk::Widget& owner, QXLookStyle& style);

// The height of `text` in the system font of `size` points wrapped at `width`.
double wizardTextHeight(const std::string& text, double size, double width);
// The width of `text` on one line in the system font of `size` points and `weight`.
double wizardTextWidth(const std::string& text, double size, Pango::Weight weight);

}  // namespace qx
