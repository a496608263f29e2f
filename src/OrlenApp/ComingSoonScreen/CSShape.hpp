#pragma once
// The Coming Soon screen's painted frames: one child padded inside a rounded
// rectangle (or a capsule) with an optional fill and an inside stroke, drawn
// by the widget itself so that each screen's palette needs no style sheet.
// CSButton is the same frame as a plain button: no chrome of its own, the
// whole rectangle takes the click, and activate() does what a click does.
// To assistive technology a frame is a plain group and a CSButton a button,
// pressed by "button.activate" (a screen reader's default action) and read
// by its own label or else by the texts inside it.
#include <functional>
#include <optional>

#include <glibmm/extraclassinit.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "MediaShell/RGB.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class CSShape : public Gtk::Widget {
public:
    struct Look {
        double radius = 0;     // corner radius; capsule draws half the height
        bool capsule = false;
        std::optional<RGB> fill;
        std::optional<RGB> stroke;
        double strokeAlpha = 1;
        double strokeWidth = 1;
        double padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
        bool clip = false;  // the child is clipped to the shape
    };
    static Look padded(double all) {
        Look look;
        look.padLeft = look.padRight = look.padTop = look.padBottom = all;
        return look;
    }

    explicit CSShape(Look look, Gtk::Widget* child = nullptr);

    // A rounded rectangle `w` × `h` (corner `radius`, capsule when it is half
    // the height) filled and outlined inside, drawn as the toolkit's own
    // borders (no cairo picture of its own to record, copy and composite) when
    // the fill is opaque.
    static void paint(GtkSnapshot* snapshot, double w, double h, double radius, const GdkRGBA* fill,
                      const GdkRGBA* stroke, double strokeWidth);
    // The same frame traced on a cairo context, at its origin.
    static void trace(cairo_t* cr, double w, double h, double radius, const GdkRGBA* fill, const GdkRGBA* stroke,
                      double strokeWidth);
    ~CSShape() override;

    // The x of a child `w` wide put at `x` in a row `width` wide of `in`,
    // mirrored when `in` is laid out right to left.
    static int mirrored(const Gtk::Widget& in, int x, int w, int width) {
        return in.get_direction() == Gtk::TextDirection::RTL ? width - x - w : x;
    }

    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return child_; }
    const Look& look() const { return look_; }
    void setLook(Look look);

protected:
    // A frame read by assistive technology in `role` (a button's).
    CSShape(Look look, Gtk::Widget* child, GtkAccessibleRole role);

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Look look_;
    Gtk::Widget* child_ = nullptr;
    // Held from the first child on (a month holds some 300 frames that never
    // have one). Last: goes before what it lets go.
    std::optional<qx::QXChildRelease> letGo_;
};

// The button's class set-up: "button.activate" as an action of the class.
class CSButtonClass : public Glib::ExtraClassInit {
public:
    CSButtonClass();
};

// A button shows the pointer cursor under the pointer (one cursor shared by
// all of them) and activates on a primary click: a press and its release on
// the button. Inside a holder given to takeClicksWithin() (a calendar of many
// chips) one click gesture of the holder's serves all of its buttons; any
// other button makes its own gesture as it first comes on screen.
class CSButton : public CSButtonClass, public CSShape {
public:
    CSButton(Look look, Gtk::Widget* child, std::function<void()> action);

    // The buttons inside `holder` are clicked through one gesture of its own.
    static void takeClicksWithin(Gtk::Widget& holder);

    // What a click does.
    void activate();
    // Takes the button out of what assistive technology reads: a poster that
    // repeats the action of the text beside it.
    void hideFromReader();
    int presses() const { return presses_; }

protected:
    void on_map() override;

private:
    // Names the button by the texts inside it, unless it carries its own label.
    void nameByContent();
    void letNameGo();
    // The button's own click gesture, unless a holder around it takes its clicks.
    void takeClicks();
    static CSButton* clickedIn(GtkWidget* holder, double x, double y);

    std::function<void()> action_;
    int presses_ = 0;
    bool ownClicks_ = false;
};

}  // namespace orlen
