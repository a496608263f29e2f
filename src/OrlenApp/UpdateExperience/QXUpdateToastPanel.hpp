#pragma once
// The just-updated toast: at most one at a time. It sits in the bottom-right
// corner of the main window, 24 px in from both edges, over the content and
// taking no focus (a toolkit without placed panels puts it in the window
// rather than on the screen); with no main window on screen it becomes a
// desktop notification "<appName> updated to <version>" with a "See what's
// new" button when there is a page. It goes 4 s after it shows; while the
// pointer rests on it it stays, and it goes 4 s after the pointer leaves;
// its close button takes it away at once.
//
// show() may be called from any thread: the work is done on a later turn of
// the main loop. A show while one is up is dropped, not queued.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gdkmm/paintable.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include "Platform/MainQueue.hpp"

namespace orlen {
class Timeline;
}

namespace qx {

class QXUpdateToastView;

class QXUpdateToastPanel : public sigc::trackable {
public:
    static constexpr double dismissAfter = 4;
    static constexpr int inset = 24;
    static constexpr const char* notificationID = "qx-update-just-updated";
    static constexpr const char* notesAction = "update-toast-notes";

    struct Services {
        // Sends the notification and holds its button's action; may be none.
        Glib::RefPtr<Gtk::Application> application;
        // The window whose corner holds the toast (none: no window).
        std::function<Gtk::Window*()> mainWindow;
        orlen::Timeline& clock;
        std::function<void(const std::string& uri)> openURI;
        Glib::RefPtr<Gdk::Paintable> icon;
    };

    explicit QXUpdateToastPanel(Services services);
    ~QXUpdateToastPanel();
    QXUpdateToastPanel(const QXUpdateToastPanel&) = delete;
    QXUpdateToastPanel& operator=(const QXUpdateToastPanel&) = delete;

    void show(const std::string& appName, const std::string& version, const std::optional<std::string>& notesURL);
    // (Re)starts the 4 s dismissal.
    void scheduleDismiss();
    void dismiss();

    // The toast on screen, if any, and the window it is in.
    QXUpdateToastView* view() const { return view_.get(); }
    Gtk::Window* window() const { return window_; }
    // A toast or its notification is up.
    bool up() const { return up_; }
    bool notified() const { return notified_; }
    bool timerActive() const { return timer_.active(); }

    // The window's toast layer (made on first use, kept with the window).
    static Gtk::Overlay& layer(Gtk::Window& window);

private:
    void present(const std::string& appName, const std::string& version, const std::optional<std::string>& notesURL);
    void notify(const std::string& appName, const std::string& version, const std::optional<std::string>& notesURL);

    Services services_;
    std::unique_ptr<QXUpdateToastView> view_;
    Gtk::Window* window_ = nullptr;
    bool up_ = false;
    bool notified_ = false;
    orlen::MainQueue::Timer timer_;
    Glib::RefPtr<Gio::SimpleAction> notes_;
    sigc::connection windowGone_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
