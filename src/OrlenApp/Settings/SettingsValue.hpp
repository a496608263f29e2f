#pragma once
// A labelled value row of a settings pane: the label at the leading edge, the
// value verbatim in the muted colour at the trailing edge.
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "Settings/SettingsContext.hpp"

namespace orlen {

class SettingsValue : public Gtk::Box {
public:
    SettingsValue(const SettingsContext& context, const std::string& label, const std::string& value);

    void setValue(const std::string& value) { value_.set_text(value); }
    Gtk::Label& label() { return label_; }
    Gtk::Label& value() { return value_; }

private:
    Gtk::Label label_;
    Gtk::Label value_;
};

}  // namespace orlen
