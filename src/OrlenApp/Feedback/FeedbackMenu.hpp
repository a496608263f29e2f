#pragma once
// The feedback action a menu item can target: a picture of the application's
// front window, then the composer on an idea. The front window is the first
// of the active window and the application's other windows (most recently
// active first) that is shown, is not the composer, is at least 280 × 120 and
// is not a modal dialog; with none, the active window is pictured. Main
// thread only.
#include <glibmm/refptr.h>

namespace Gtk {
class Application;
class Window;
}

namespace orlen {

class FeedbackComposerWindow;

class FeedbackMenu {
public:
    static constexpr int smallestWidth = 280;
    static constexpr int smallestHeight = 120;

    FeedbackMenu(Glib::RefPtr<Gtk::Application> application, FeedbackComposerWindow& composer);

    void open();
    Gtk::Window* anchorWindow() const;

private:
    Glib::RefPtr<Gtk::Application> application_;
    FeedbackComposerWindow& composer_;
};

}  // namespace orlen
