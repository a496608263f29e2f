#include "Settings/WidthFirst.hpp"

#include <gtkmm/box.h>
#include <gtkmm/layoutmanager.h>

namespace orlen {

namespace {

class WidthFirstLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<WidthFirstLayout> create() { return Glib::make_refptr_for_instance(new WidthFirstLayout()); }

protected:
    WidthFirstLayout() : Glib::ObjectBase("OrlenWidthFirst") {}
    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget&) const override {
        return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
    }
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        const Gtk::Widget* child = widget.get_first_child();
        if (!child || !child->get_visible()) return;
        int a = 0, b = 0;
        if (orientation == Gtk::Orientation::VERTICAL) {
            child->measure(orientation, forSize, minimum, natural, a, b);
            return;
        }
        child->measure(orientation, -1, minimum, natural, a, b);
        // Asked for a height, the narrowest width must fit in it. The
        // toolkit's boxes search for the height a row fits its width in (and
        // the width a column fits a height in) on these answers; a narrower
        // claim made a row's height at one width depend on what was asked
        // before, and a column's search then never ended. The natural width
        // (the fewest lines) stands in for the search the holder spares.
        if (forSize < 0 || minimum >= natural) return;
        int tall = 0, tallNatural = 0;
        child->measure(Gtk::Orientation::VERTICAL, minimum, tall, tallNatural, a, b);
        if (tall > forSize) minimum = natural;
    }
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override {
        auto* child = const_cast<Gtk::Widget*>(widget.get_first_child());
        if (child && child->get_visible()) child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
};

}  // namespace

Gtk::Widget* widthFirst(Gtk::Widget& child) {
    auto* holder = Gtk::make_managed<Gtk::Box>();
    holder->set_layout_manager(WidthFirstLayout::create());
    holder->set_hexpand(child.get_hexpand());
    holder->set_valign(child.get_valign());
    holder->set_halign(child.get_halign());
    child.set_valign(Gtk::Align::FILL);
    holder->append(child);
    // Comes and goes with the child (a hidden item takes no spacing).
    holder->set_visible(child.get_visible());
    child.property_visible().signal_changed().connect([holder, &child] { holder->set_visible(child.get_visible()); });
    return holder;
}

}  // namespace orlen
