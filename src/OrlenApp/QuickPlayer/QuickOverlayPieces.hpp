#pragma once
// Small building blocks of the Quick Player's on-screen controls:
//  - QuickSymbolView, one of the application's symbols at a size and colour,
//    centred in a frame of at least a given size;
//  - QuickCard, one child on a rounded or capsule ground: the overlay's
//    material (a flat black tint, GTK having no backdrop blur) under the
//    overlay's `ground`, or one solid colour;
//  - QuickPressStyle, the face of a pressable control: while the button it
//    sits in is pressed its child is drawn at 60 % opacity and 92 % size, both
//    eased out over 0.12 s;
//  - the overlay's colours and fonts (one style sheet for the display).
// Main thread only.
#include <optional>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include "OrlenApp/Motion/Motion.hpp"
#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace orlen {

struct QuickOverlayStyle {
    static constexpr qx::QXColor ink{1, 1, 1, 1};
    static constexpr qx::QXColor inkSoft{1, 1, 1, 0.8};
    static constexpr qx::QXColor ground{0, 0, 0, 0.62};
    // What stands in for the blurred material under `ground`.
    static constexpr qx::QXColor material{0, 0, 0, 0.18};
    // Installs the overlay's font classes on the default display once.
    static void install();
};

// Sets the name assistive tools read for `widget`.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

class QuickSymbolView : public Gtk::Widget {
public:
    QuickSymbolView(std::string name, double size, qx::QXColor color, double minFrame = 0);
    const std::string& name() const { return name_; }
    double size() const { return size_; }
    void setName(const std::string& name);
    void setColor(qx::QXColor color);
    void setMinWidth(double width);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string name_;
    double size_;
    qx::QXColor color_;
    double minFrame_;
    double minWidth_ = 0;
};

// A widget holding one child for its whole life: it parents the child and
// takes it out again when destroyed. QuickCard and QuickPressStyle are such
// holders (the menu kit's dialog card is a whole dialog, not a frame).
class QuickOneChild : public Gtk::Widget {
public:
    explicit QuickOneChild(Gtk::Widget& child);
    ~QuickOneChild() override;
    Gtk::Widget& child() { return child_; }

protected:
    Gtk::Widget& child_;
    qx::QXChildRelease letGo_{*this};  // last: goes before the children it lets go
};

class QuickCard : public QuickOneChild {
public:
    struct Insets {
        double left = 0, right = 0, top = 0, bottom = 0;
    };
    // `radius` < 0 makes a capsule. Without `solid` the ground is the
    // material under `ground`.
    QuickCard(Gtk::Widget& child, Insets insets, double radius, std::optional<qx::QXColor> solid = std::nullopt);
    void setSolid(std::optional<qx::QXColor> solid);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Insets insets_;
    double radius_;
    std::optional<qx::QXColor> solid_;
};

class QuickPressStyle : public QuickOneChild {
public:
    static constexpr double pressedOpacity = 0.6;
    static constexpr double pressedScale = 0.92;
    static constexpr double seconds = 0.12;
    // Puts `label` into `button` through the press style.
    static QuickPressStyle& apply(Gtk::Button& button, Gtk::Widget& label);
    explicit QuickPressStyle(Gtk::Widget& label);
    ~QuickPressStyle() override;
    // 0 at rest, 1 fully pressed, at `now`.
    double pressAmount(double now) const { return press_.value(now); }
    void setPressed(bool pressed);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    AnimatedValue press_;
    MotionDriver driver_;
    bool pressed_ = false;
};

}  // namespace orlen
