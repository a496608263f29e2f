/*
 * Shows an optional symbol and one text in a single widget, with textLeft() as the shared measure:
 * it widens the request, places the text and is taken from the room the text gets when drawn.
 */
#include "ComingSoonScreen/CSDrawnLabel.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSTextLayout.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

CSDrawnLabel::CSDrawnLabel(std::optional<Symbol> symbol, const std::string& text, const CSText::Style& style,
                           double gap)
    : Glib::ObjectBase("OrlenCSDrawnLabel"), symbol_(std::move(symbol)), gap_(gap),
      text_(std::make_unique<CSTextLayout>(*this, text, style, false)) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

CSDrawnLabel::~CSDrawnLabel() = default;

const std::string& CSDrawnLabel::text() const { return text_->text(); }

// Rounded up so a fractional size keeps its last pixel: 11.5 takes 12.
int CSDrawnLabel::symbolWidth() const { return symbol_ ? int(std::ceil(symbol_->size)) : 0; }

// The gap loses its fraction and applies only with a symbol: size 11.5 and gap 4.5 put the text at
// 12 + 4 = 16, and without a symbol it starts at 0.
int CSDrawnLabel::textLeft() const { return symbol_ ? symbolWidth() + int(gap_) : 0; }

void CSDrawnLabel::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    text_->labelSize(orientation, minimum, natural);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum += textLeft();
        natural += textLeft();
        return;
    }
    // The minimum is raised to the natural height, so a parent that honours it cannot squeeze the
    // text or the symbol.
    minimum = natural = std::max(symbolWidth(), natural);
}

void CSDrawnLabel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int height = get_height();
    if (symbol_) {
        const auto& c = symbol_->color;
        qx::QXSymbol::draw(*snapshot, symbol_->name, qx::QXRect{0, 0, double(symbolWidth()), double(height)},
                           symbol_->size, qx::QXColor{c.r, c.g, c.b, 1});
    }
    // A label in a box: its natural width, or what is left of the row.
    text_->draw(snapshot->gobj(), textLeft(), 0, text_->widthIn(get_width() - textLeft()), height);
}

}  // namespace orlen
