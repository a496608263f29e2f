#pragma once
// The command tile: an invisible layer over a grant card that turns a press
// and a move of more than 3 pixels into one drag of the terminal command
// (text/plain, copy only), with the application's icon 48 × 48 centred under
// the pointer, so the command can be dropped into a terminal. A plain click
// does nothing; a secondary click shows "Copy command" (after the card's own
// items, when it has any), which puts the same text on the clipboard.
//
// The press rule is its own pure type, so the threshold and the one drag per
// press hold whatever event source drives it. Main loop only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>
#include <gtkmm/widget.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXPath.hpp"

typedef struct _GdkDrag GdkDrag;

namespace Gdk {
class Paintable;
}
namespace Gio {
class Menu;
}
namespace Gtk {
class DropTarget;
class PopoverMenu;
}  // namespace Gtk

namespace qx {

// One primary press: where it went down, until it is released or has started its drag.
class QXDragPress {
public:
    static constexpr double threshold = 3;
    void press(QXPoint at) { downAt_ = at; }
    // True exactly once per press: when the pointer is strictly more than
    // `threshold` away from where the press went down.
    bool moved(QXPoint to);
    void release() { downAt_.reset(); }
    bool pending() const { return downAt_.has_value(); }

private:
    std::optional<QXPoint> downAt_;
};

class QXCommandDragSource : public Gtk::Widget {
public:
    struct MenuItem {
        std::string title;
        std::function<void()> action;
    };
    static constexpr int iconSize = 48;
    static constexpr const char* copyTitle = "Copy command";

    // `command`: what is dragged and copied (empty: nothing is); `leading`:
    // the card's own menu items, shown before "Copy command".
    QXCommandDragSource(std::string command, Glib::RefPtr<Gdk::Paintable> icon, std::vector<MenuItem> leading = {});
    ~QXCommandDragSource() override;

    void setCommand(std::string command) { command_ = std::move(command); }
    const std::string& command() const { return command_; }

    // Drags begun so far, and each one as it begins.
    int dragsStarted() const { return drags_; }
    sigc::signal<void(GdkDrag*)> dragBegun;

    // The secondary-click menu's titles, in order.
    std::vector<std::string> menuTitles() const;
    bool menuShowing() const;
    // Runs the menu item titled `title`; false when there is none.
    bool activateMenuItem(const std::string& title);
    // Puts the command on the clipboard (nothing when it is empty).
    void copyCommand();

    // Makes `root` (a window of this application) refuse the command drags,
    // whichever of its widgets the pointer is over; once per widget, the
    // controller stays with it. Each drag does this for every window.
    static void refuseCommandDrops(Gtk::Widget& root);
    // The same for a widget seen only from C (any window of the process), with
    // no gtkmm wrapper made for it.
    static void refuseCommandDrops(GtkWidget* root);
    // Whether `drag` carries a command tile's text.
    static bool isCommandDrag(GdkDrag* drag);

private:
    void beginDrag(QXPoint at);
    void showMenu(double x, double y);
    void dropMenu();

    std::string command_;
    Glib::RefPtr<Gdk::Paintable> icon_;
    std::vector<MenuItem> items_;
    QXDragPress press_;
    int drags_ = 0;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::Menu> menu_;
    Gtk::PopoverMenu* popover_ = nullptr;
    QXChildRelease release_{*this, [this] { dropMenu(); }};
};

}  // namespace qx
