/*
 * Ties a row of linked toggle buttons to a value kept elsewhere, reached through `get_` and
 * `set_`. A press goes out through `set_`, and `refresh` reads the value back in and moves the
 * pressed state. `buttons_` runs parallel to `options_`, so one index serves both.
 */
#include "SettingsWindow/SegmentedChoice.hpp"

namespace orlen {

SegmentedChoice::SegmentedChoice(Options options, std::function<std::string()> get,
                                 std::function<void(const std::string&)> set)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), options_(std::move(options)), get_(std::move(get)), set_(std::move(set)) {
    add_css_class("linked");
    for (std::size_t i = 0; i < options_.size(); ++i) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(options_[i].first);
        if (!buttons_.empty()) button->set_group(*buttons_.front());
        // Switching buttons emits this signal for the one released as well as the one pressed, so
        // only the active one writes. `syncing_` keeps `refresh` from writing back what it has
        // just read.
        button->signal_toggled().connect([this, button, i] {
            if (syncing_ || !button->get_active()) return;
            if (set_) set_(options_[i].second);
        });
        append(*button);
        buttons_.push_back(button);
    }
    refresh();
}

// Without a getter the value counts as empty. If two options share a value, the group leaves the
// later one pressed.
void SegmentedChoice::refresh() {
    const std::string value = get_ ? get_() : std::string();
    syncing_ = true;
    // Released first, so a value no option has leaves every button up.
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].second != value) buttons_[i]->set_active(false);
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].second == value) buttons_[i]->set_active(true);
    syncing_ = false;
}

std::string SegmentedChoice::chosen() const {
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (buttons_[i]->get_active()) return options_[i].second;
    return {};
}

Gtk::ToggleButton* SegmentedChoice::button(const std::string& value) {
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].second == value) return buttons_[i];
    return nullptr;
}

}  // namespace orlen
