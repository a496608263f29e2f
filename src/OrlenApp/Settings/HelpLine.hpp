#pragma once
// A help line of a settings pane: its text in the callout size and the help
// colour, at most two lines (the rest cut off with an ellipsis), across the
// full width from the leading edge. The dense look has none: the line is
// hidden, leaving no row and no gap behind.
#include <string>

#include <gtkmm/label.h>

#include "Settings/SettingsContext.hpp"

namespace orlen {

class HelpLine : public Gtk::Label {
public:
    static constexpr int maxLines = 2;

    HelpLine(const SettingsContext& context, const std::string& text);
};

}  // namespace orlen
