#pragma once
// The TVmaze credit line of the Up Next views: "Schedule data from", the link
// "TVmaze", "under", the link "CC BY-SA 4.0" and "· " with TVmaze's
// modification note, 12 pt, in the palette's secondary text colour, its
// addresses from the settings. Main thread only.
#include <gtkmm/box.h>

#include "MediaShell/Palette.hpp"
#include "Settings/SettingsContext.hpp"

namespace orlen {

class Defaults;

struct ScheduleCredit {
    // A new managed line named "upnext-credit".
    static Gtk::Box* make(const SettingsContext& links, const Palette& palette, const Defaults& defaults);
};

}  // namespace orlen
