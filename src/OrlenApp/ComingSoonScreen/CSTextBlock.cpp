#include "ComingSoonScreen/CSTextBlock.hpp"

#include <gtk/gtk.h>

#include "ComingSoonScreen/CSTextLayout.hpp"

namespace orlen {

CSTextBlock::CSTextBlock(std::string text, const CSText::Style& style, bool fitted)
    : text_(std::make_unique<CSTextLayout>(*this, std::move(text), style, fitted)) {
    set_halign(fitted ? Gtk::Align::FILL : Gtk::Align::START);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_->text().c_str(), -1);
}

CSTextBlock::~CSTextBlock() = default;

const std::string& CSTextBlock::text() const { return text_->text(); }

Pango::AttrList CSTextBlock::attributes() const { return text_->attributes(); }

Gtk::SizeRequestMode CSTextBlock::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSTextBlock::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = text_->heightFor(for_size);
        natural = for_size < 0 ? text_->naturalHeight() : minimum;
        return;
    }
    text_->widths(minimum, natural);
}

void CSTextBlock::centre() {
    text_->centre();
    queue_draw();
}

int CSTextBlock::lineCount() const { return text_->lineCount(get_width() > 0 ? get_width() : -1); }

void CSTextBlock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    text_->draw(snapshot->gobj(), 0, 0, get_width(), get_height());
}

}  // namespace orlen
