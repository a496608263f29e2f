#pragma once
// Pieces the music views share: the accessible label of a widget, the hover
// flag a view follows the pointer with, and a box painted with a rounded
// fill or outline behind its children.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>

#include "MediaShell/RGB.hpp"

namespace orlen {

struct MusicLabel {
    static void set(Gtk::Widget& widget, const std::string& text);
    // The accessible label a widget was given here last (what the views set,
    // read back by tests).
    static std::string of(const Gtk::Widget& widget);
};

// `label` made one leading line that is truncated at its end and takes the
// width it is given, whatever its text; answers it.
Gtk::Label& oneLine(Gtk::Label& label);

// False until the pointer enters `widget`; `changed` runs at each change.
class Hover {
public:
    Hover(Gtk::Widget& widget, std::function<void()> changed);
    bool on() const { return on_; }

private:
    bool on_ = false;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
};

// A box with a rounded rectangle (or capsule, radius < 0) painted behind its
// children: a fill, an outline inside its edge, both or neither.
class RoundedBox : public Gtk::Box {
public:
    explicit RoundedBox(Gtk::Orientation orientation = Gtk::Orientation::HORIZONTAL, int spacing = 0);
    void setFill(std::optional<RGB> color, double alpha = 1);
    void setOutline(std::optional<RGB> color, double alpha = 1);
    void setRadius(double radius) { radius_ = radius; }
    // A black shadow of `alpha` blurred over `blur`, `down` below the shape.
    void setShadow(double alpha, double blur, double down);
    // The fill's opacity, 0 without a fill.
    double fillAlpha() const { return fill_ ? fillAlpha_ : 0; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::optional<RGB> fill_, outline_;
    double fillAlpha_ = 1, outlineAlpha_ = 1;
    double radius_ = -1;
    double shadowAlpha_ = 0, shadowBlur_ = 0, shadowDown_ = 0;
};

}  // namespace orlen
