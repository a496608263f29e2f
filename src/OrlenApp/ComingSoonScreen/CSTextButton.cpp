#include "ComingSoonScreen/CSTextButton.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSTextLayout.hpp"

namespace orlen {

CSTextButton::CSTextButton(const std::string& text, const CSText::Style& style, std::function<void()> action)
    : Glib::ObjectBase("OrlenCSTextButton"), CSButton(CSShape::Look{}, nullptr, std::move(action)),
      text_(std::make_unique<CSTextLayout>(*this, text, style, false)) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

CSTextButton::~CSTextButton() = default;

const std::string& CSTextButton::text() const { return text_->text(); }

Gtk::SizeRequestMode CSTextButton::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void CSTextButton::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    text_->labelSize(orientation, minimum, natural);
}

void CSTextButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // At the start of the button, as a start-aligned label in it.
    const int width = text_->widthIn(get_width());
    text_->draw(snapshot->gobj(), CSShape::mirrored(*this, 0, width, get_width()), 0, width, get_height());
}

}  // namespace orlen
