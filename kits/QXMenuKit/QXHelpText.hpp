#pragma once
// A widget's help text (its tooltip, which the toolkit also gives it as its
// accessible description). Setting a tooltip on a shown widget makes the
// toolkit look for a tooltip under the pointer at once, a round trip to the
// display server for each widget; a widget still being made (shown, with no
// parent yet) is hidden while its text is set, so a screen of new widgets
// does not wait once per widget. Main thread only.
#include <string>

namespace Gtk {
class Widget;
}

namespace qx {

void setHelpText(Gtk::Widget& widget, const std::string& text);

}  // namespace qx
