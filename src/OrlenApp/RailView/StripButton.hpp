#pragma once
// One place in the icon strip as a single light widget: it draws its glyph and,
// when lit, the rounded fill behind it; it is a button to accessibility with
// its title as name and description and takes keyboard focus (never on
// click). The column it sits in runs a place's action on a primary click
// released over it or on Return, Enter or space while it has the focus, and
// answers its tooltip when asked: one controller of each kind for the whole
// column (see `serve`), not three a place. A Gtk::Button with a child costs two
// widgets, their CSS nodes and the theme's button rules per place, which a
// column of sixty channels pays on every rebuild.
#include <functional>
#include <string>

#include <glibmm/extraclassinit.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include "MediaShell/RGB.hpp"

namespace orlen {

// Installs "button.activate", the action a screen reader runs to press a place.
class StripButtonClass : public Glib::ExtraClassInit {
protected:
    StripButtonClass();
};

class StripButton : public StripButtonClass, public Gtk::Widget {
public:
    static constexpr int side = 36;
    // Draws the glyph into the place, `width` by `height`, from (0, 0).
    using Glyph = std::function<void(Gtk::Snapshot&, double width, double height)>;

    struct Look {
        bool lit = false;
        RGB fill;   // the lit fill, at 0.1
        RGB focus;  // the keyboard focus ring, at 0.5
    };

    StripButton(const std::string& title, Look look, Glyph glyph, std::function<void()> action);

    bool lit() const { return look_.lit; }
    const std::string& title() const { return title_; }
    // Runs the action as a click does.
    void click();

    // Gives the places anywhere inside `column` their clicks, keys and tooltips.
    static void serve(Gtk::Widget& column);
    // The place under (x, y) of `column`, if any.
    static StripButton* at(Gtk::Widget& column, double x, double y);

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& mb, int& nb) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string title_;
    Look look_;
    Glyph glyph_;
    std::function<void()> action_;
};

}  // namespace orlen
