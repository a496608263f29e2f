#include "SettingsWindow/SettingsControlRow.hpp"

#include <gtkmm/button.h>

#include "Settings/WidthFirst.hpp"

namespace orlen {

SettingsControlRow::SettingsControlRow(const std::string& title, Gtk::Widget& control, const std::string& tooltip)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), label_(title) {
    label_.set_xalign(0);
    label_.set_hexpand(true);
    label_.set_wrap(true);
    control.set_valign(Gtk::Align::CENTER);
    // A switch, a number field, a slider or a button without text of its own
    // says nothing by itself: it is read by the row's title. A button keeps the
    // text it shows.
    auto* button = dynamic_cast<Gtk::Button*>(&control);
    if (!button || button->get_label().empty())
        gtk_accessible_update_property(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(),
                                       -1);
    append(label_);
    append(control);
    if (!tooltip.empty()) set_tooltip_text(tooltip);
}

SettingsControlRow* SettingsControlRow::widthFirstRow(const std::string& title, Gtk::Widget& control,
                                                      const std::string& tooltip) {
    auto* row = Gtk::make_managed<SettingsControlRow>(title, control, tooltip);
    row->labelWidthFirst();
    return row;
}

void SettingsControlRow::labelWidthFirst() {
    if (label_.get_parent() != this) return;
    remove(label_);
    prepend(*widthFirst(label_));
}

}  // namespace orlen
