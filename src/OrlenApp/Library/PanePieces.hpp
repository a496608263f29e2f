#pragma once
// Small pieces the library pane's views are built from: a box painted in one
// palette colour behind its children, the 7 px status dot, a flat button
// around a symbol, a one-pixel divider, and a list model that is nothing but a
// count of positions (the views read their data by position).
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include "Home/SymbolView.hpp"
#include "MediaShell/RGB.hpp"

typedef struct _GListModel GListModel;

namespace orlen {

// A box drawing `color` at `alpha` over its whole area, under its children.
class PaintedBox : public Gtk::Box {
public:
    explicit PaintedBox(Gtk::Orientation orientation = Gtk::Orientation::VERTICAL, int spacing = 0);
    void setColor(std::optional<RGB> color, double alpha = 1);
    std::optional<RGB> color() const { return color_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::optional<RGB> color_;
    double alpha_ = 1;
};

// A horizontal rule one pixel high: `textSecondary` at 0.18 over the ground.
class PaneDivider : public PaintedBox {
public:
    PaneDivider();
    void setPalette(const RGB& textSecondary) { setColor(textSecondary, 0.18); }
};

// A filled circle `size` across.
class Dot : public Gtk::Widget {
public:
    explicit Dot(double size);
    void setColor(RGB color);
    RGB color() const { return color_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double size_;
    RGB color_;
};

// A plain-style button showing one symbol; the symbol can be swapped.
class SymbolButton : public Gtk::Button {
public:
    SymbolButton(const std::string& symbol, double size, RGB color);
    void setSymbol(const std::string& symbol, RGB color);
    const std::string& symbol() const { return symbol_; }
    // Sets the accessible label.
    void setAccessibleLabel(const std::string& label);
    const std::string& accessibleLabel() const { return label_; }

private:
    std::string symbol_;
    double size_;
    std::string label_;
};

// Makes a button plain: no frame, padding or minimum size of its own.
void makePlain(Gtk::Button& button);
// Sets the accessible description of a widget.
void setAccessibleDescription(Gtk::Widget& widget, const std::string& text);

// A list model of `size` positions; each item is a bare object, the views
// read their data by the item's position. Owned by the caller (one reference).
struct PositionModel {
    static GListModel* create();
    // Makes it `size` positions long: only the positions past the shorter
    // length go or come (one items-changed, none when the size is the same);
    // the views' cells at the others are for their owner to bind again.
    static void resize(GListModel* model, unsigned size);
};

}  // namespace orlen
