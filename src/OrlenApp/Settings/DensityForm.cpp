/*
 * Stacks a settings pane's sections in an inner box, so that the dense look can set its padding
 * and spacing there, while the column style class goes on the form itself.
 */
#include "Settings/DensityForm.hpp"

#include "Settings/SettingsKitStyle.hpp"

namespace orlen {

DensityForm::DensityForm(const SettingsContext& context, const std::vector<Gtk::Widget*>& sections)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), content_(Gtk::Orientation::VERTICAL, groupedSpacing) {
    if (context.density == SettingsDensity::dense) {
        SettingsKitStyle::install(*this);
        add_css_class(SettingsKitStyle::columns);
        content_.set_spacing(denseSpacing);
        content_.set_margin(densePadding);
    }
    content_.set_hexpand(true);
    append(content_);
    // Null entries are skipped, so a caller can leave out a section without rebuilding the list.
    for (auto* section : sections)
        if (section) add(*section);
}

void DensityForm::add(Gtk::Widget& section) { content_.append(section); }

}  // namespace orlen
