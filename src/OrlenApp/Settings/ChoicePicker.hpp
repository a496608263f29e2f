#pragma once
// A choice among options of a settings pane, one binding in every look: in
// the rows and dense looks the app's picker (its label shown, at least 150
// wide); in the tidy look the label over a group of radio buttons, one per
// option in the options' order, each showing the option's title. Options are
// told apart by their values, which must differ.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include "MenuKit/OPicker.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "Settings/SettingsContext.hpp"

namespace orlen {

template <class V>
class ChoicePicker : public Gtk::Box {
public:
    using Binding = typename OPicker<V>::Binding;
    using Options = std::vector<std::pair<std::string, V>>;
    static constexpr double minWidth = 150;

    // Throws std::invalid_argument when two options share a value.
    ChoicePicker(const SettingsContext& context, std::string label, Binding selection, Options options)
        : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12) {
        for (std::size_t i = 0; i < options.size(); ++i)
            for (std::size_t j = i + 1; j < options.size(); ++j)
                if (options[i].second == options[j].second)
                    throw std::invalid_argument("ChoicePicker \"" + label + "\": options \"" + options[i].first +
                                                "\" and \"" + options[j].first + "\" share a value");
        if (context.density != SettingsDensity::tidy) {
            picker_ = Gtk::make_managed<OPicker<V>>(std::move(label), std::move(selection), std::move(options), false,
                                                   minWidth, context.popups);
            picker_->set_hexpand(true);
            // Its field and list take the pane's scheme.
            qx::QXEnvironment::setAppearance(*picker_, context.appearance);
            append(*picker_);
            return;
        }
        // The label on the first radio button's line, the buttons one under the other.
        auto* grid = Gtk::make_managed<Gtk::Grid>();
        grid->set_column_spacing(12);
        grid->set_row_spacing(6);
        grid->set_hexpand(true);
        auto* title = Gtk::make_managed<Gtk::Label>(label);
        title->set_xalign(0);
        title->set_valign(Gtk::Align::BASELINE);
        title->set_hexpand(true);
        grid->attach(*title, 0, 0);
        const std::optional<V> chosen = selection.get ? selection.get() : std::nullopt;
        for (auto& [name, value] : options) {
            auto* radio = Gtk::make_managed<Gtk::CheckButton>(name);
            if (!radios_.empty()) radio->set_group(*radios_.front());
            radio->set_active(chosen && *chosen == value);
            radio->set_valign(Gtk::Align::BASELINE);
            radio->signal_toggled().connect([radio, set = selection.set, value] {
                if (radio->get_active() && set) set(value);
            });
            grid->attach(*radio, 1, static_cast<int>(radios_.size()));
            radios_.push_back(radio);
        }
        append(*grid);
    }

    // The app's picker in the rows and dense looks, else null.
    OPicker<V>* picker() { return picker_; }
    // The radio buttons in the tidy look, in the options' order; else empty.
    const std::vector<Gtk::CheckButton*>& radios() const { return radios_; }

private:
    OPicker<V>* picker_ = nullptr;
    std::vector<Gtk::CheckButton*> radios_;
};

}  // namespace orlen
