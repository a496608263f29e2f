#pragma once
// A symbol and a one-line text side by side, both drawn by the widget itself
// (the text from its own Pango layout): what a box of a symbol view and a
// label shows, as one widget, placed as that box places them (the symbol
// `gap` before the text, both filling the height). The text is its
// accessible label. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "ComingSoonScreen/CSText.hpp"

namespace orlen {

class CSTextLayout;

class CSDrawnLabel : public Gtk::Widget {
public:
    struct Symbol {
        std::string name;
        double size = 0;
        RGB color;
    };
    CSDrawnLabel(std::optional<Symbol> symbol, const std::string& text, const CSText::Style& style, double gap);
    ~CSDrawnLabel() override;
    const std::string& text() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int textLeft() const;
    int symbolWidth() const;
    std::optional<Symbol> symbol_;
    double gap_;
    std::unique_ptr<CSTextLayout> text_;
};

}  // namespace orlen
