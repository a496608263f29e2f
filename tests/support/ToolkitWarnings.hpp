#pragma once
// The test programs' log writer: a critical or warning of the toolkit's or
// GLib's domains (Gtk, Gdk, Gsk, GLib, GLib-GObject, GLib-GIO: a widget
// misused, a finalized container with children left, a signal handler on a
// freed object, a monitor asked for after it went) fails the test that is
// running, after the message is printed as usual. Messages the program's own
// code cannot cause (the list in ToolkitWarnings.cpp) are printed and let
// pass. Every other message goes to GLib's own writer unchanged.
#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

namespace orlen::test {

// Installs the writer for the whole program (once, before any test runs).
void watchToolkitWarnings();

// Whether a message of `domain` at `level` reading `message` fails a test.
bool failsTest(std::string_view domain, GLogLevelFlags level, std::string_view message);

// A fault of the program's own that a test is known to show and that is not
// mended yet, named where it is used: while this lives, messages holding one
// of `parts` are printed and let pass. Main thread only.
class OpenToolkitFault {
public:
    explicit OpenToolkitFault(std::vector<std::string> parts);
    ~OpenToolkitFault();
    OpenToolkitFault(const OpenToolkitFault&) = delete;
    OpenToolkitFault& operator=(const OpenToolkitFault&) = delete;

private:
    std::vector<std::string> parts_;
};

}  // namespace orlen::test
