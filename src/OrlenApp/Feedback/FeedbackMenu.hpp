#pragma once
// The feedback action a menu item can target: a picture of the application's
// front window (the screenshot banner's anchor), then the composer on an
// idea; with no such window, the active window is pictured. Main thread only.
#include <glibmm/refptr.h>

namespace Gtk {
class Application;
class Window;
}

namespace orlen {

class FeedbackComposerWindow;

class FeedbackMenu {
public:
    FeedbackMenu(Glib::RefPtr<Gtk::Application> application, FeedbackComposerWindow& composer);

    void open();
    Gtk::Window* anchorWindow() const;

private:
    Glib::RefPtr<Gtk::Application> application_;
    FeedbackComposerWindow& composer_;
};

}  // namespace orlen
