#pragma once
// The application's picker: the kit's picker over title and value pairs,
// sized to its longest title in the kit's font and drawn in the app's menu
// style, with its label before it unless hidden.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "MenuKit/MenuKitBridge.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXMenuPicker.hpp"

namespace orlen {

struct OPickerWidth {
    static constexpr double chrome = 21 + 24 + 12;
    static constexpr double empty = 137;
    static constexpr double cap = 360;
    // The single-line width of a title at 15 in the kit's font.
    static double measure(const std::string& title);
    // max(natural, minWidth), at most 360; the natural width is the widest
    // measure taken up to a whole point plus 57, or 137 without titles.
    static double width(const std::vector<std::string>& titles, double minWidth,
                        const std::function<double(const std::string&)>& measure = OPickerWidth::measure);
};

template <class V>
class OPicker : public Gtk::Box {
public:
    using Binding = typename qx::QXMenuPicker<V>::Binding;

    // Its popup goes through `presenter`, which outlives it; `measure` gives
    // a title's width (a view making many pickers over the same titles may
    // hand in one that remembers them).
    OPicker(std::string label, Binding selection, std::vector<std::pair<std::string, V>> options, bool labelHidden,
            double minWidth, qx::QXPopupPresenter& presenter,
            const std::function<double(const std::string&)>& measure = OPickerWidth::measure)
        : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), text_(label) {
        std::vector<qx::QXMenuOption<V>> kit;
        std::vector<std::string> titles;
        for (auto& [title, value] : options) {
            kit.emplace_back(title, value);
            titles.push_back(title);
        }
        width_ = OPickerWidth::width(titles, minWidth, measure);
        picker_ = Gtk::make_managed<qx::QXMenuPicker<V>>(label, std::move(selection), std::move(kit), 12, presenter);
        picker_->set_size_request(static_cast<int>(width_), -1);
        picker_->set_halign(Gtk::Align::CENTER);
        picker_->set_valign(Gtk::Align::CENTER);
        qx::QXEnvironment::setStyle(*picker_, MenuKitBridge::style());
        if (!labelHidden) {
            text_.set_xalign(0);
            append(text_);
            auto* space = Gtk::make_managed<Gtk::Box>();
            space->set_hexpand(true);
            space->set_size_request(12, -1);
            append(*space);
        }
        append(*picker_);
    }

    double width() const { return width_; }
    qx::QXMenuPicker<V>& picker() { return *picker_; }
    bool labelShown() const { return text_.get_parent() != nullptr; }

private:
    Gtk::Label text_;
    qx::QXMenuPicker<V>* picker_ = nullptr;
    double width_ = OPickerWidth::empty;
};

}  // namespace orlen
