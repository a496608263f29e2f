#pragma once
// A segmented choice of a settings pane: linked toggle buttons, one per
// option in order, of which at most one is pressed. It shows what `get`
// answers and calls `set` only when the person presses another button; a
// value no option has presses none, and nothing is written for it. Main
// thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

namespace orlen {

class SegmentedChoice : public Gtk::Box {
public:
    using Options = std::vector<std::pair<std::string, std::string>>;  // title, stored value

    SegmentedChoice(Options options, std::function<std::string()> get, std::function<void(const std::string&)> set);

    // Shows `get()` again.
    void refresh();
    // The pressed option's value, or empty when none is pressed.
    std::string chosen() const;
    // The button of an option's value, or null.
    Gtk::ToggleButton* button(const std::string& value);

private:
    Options options_;
    std::function<std::string()> get_;
    std::function<void(const std::string&)> set_;
    std::vector<Gtk::ToggleButton*> buttons_;
    bool syncing_ = false;
};

}  // namespace orlen
